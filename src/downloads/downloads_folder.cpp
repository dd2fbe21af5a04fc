/*
 * Finds the Downloads folder and builds the application's private folders below it. The path
 * functions only join names; create_private_folder touches the disk and has to succeed before a
 * file is written there.
 */
#include "downloads/downloads_folder.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lumo::downloads {
namespace fs = std::filesystem;

Result<fs::path> user_downloads_dir() {
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); special && *special)
    return fs::path(special);
  const char* home = g_get_home_dir();
  if (home == nullptr || *home == '\0')
    return fail(std::string("no home directory"));
  return fs::path(home) / "Downloads";
}

fs::path app_downloads_dir(const fs::path& downloads_dir) {
  return downloads_dir / "LumoDesktop";
}

fs::path attachments_dir(const fs::path& downloads_dir) {
  return app_downloads_dir(downloads_dir) / "attachments";
}

Result<void> create_private_folder(const fs::path& downloads_dir, const fs::path& folder) {
  std::error_code error;
  fs::create_directories(downloads_dir, error);
  if (error)
    return fail(error.message());
  fs::path current = downloads_dir;
  // Walks down one level at a time so that each folder gets its mode. A folder outside Downloads
  // yields ".." as its first part and fails before anything is made below Downloads.
  for (const auto& part : folder.lexically_relative(downloads_dir)) {
    if (part.empty() || part == ".")
      continue;
    if (part == "..")
      return fail(std::string("the folder is outside the Downloads folder"));
    current /= part;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
      return fail(std::string(std::strerror(errno)));
    // EEXIST can also mean a plain file of that name, so the type is checked.
    struct stat info {};
    if (::stat(current.c_str(), &info) != 0)
      return fail(std::string(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
      return fail(std::string(std::strerror(ENOTDIR)));
    // The mask covers the special bits too: 0755 and 02700 are both set back to 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(current.c_str(), 0700) != 0)
      return fail(std::string(std::strerror(errno)));
  }
  return {};
}

}  // namespace lumo::downloads
