#include "downloads/downloads_folder.h"

#include <glib.h>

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

}  // namespace lumo::downloads
