/*
 * Builds an application's directories by appending its identifier to the base directories that
 * GLib reports.
 */
#include "paths.h"

#include <glib.h>

#include <string>

namespace lumo::framework {
namespace {

std::string join(const char* base, std::string_view name) {
  std::string out(base ? base : "");
  // An empty base adds no slash, so the name stays relative; "/a" and "/a/" with "x" both give
  // "/a/x".
  if (!out.empty() && out.back() != '/')
    out += '/';
  out += name;
  return out;
}

}  // namespace

Paths paths_for(std::string_view identifier) {
  Paths paths;
  paths.data_dir = join(g_get_user_data_dir(), identifier);
  paths.config_dir = join(g_get_user_config_dir(), identifier);
  paths.cache_dir = join(g_get_user_cache_dir(), identifier);
  paths.log_dir = join(g_get_user_state_dir(), identifier) + "/logs";
  // GLib returns null when no download directory is configured.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  paths.downloads_dir = downloads ? std::string(downloads) : join(g_get_home_dir(), "Downloads");
  return paths;
}

}  // namespace lumo::framework
