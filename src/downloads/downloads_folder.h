// The user's Downloads folder and the application's folders inside it.
#pragma once

#include <filesystem>

#include "lumo/result.h"

namespace lumo::downloads {

// The XDG download directory, else ~/Downloads. Fails with a text when neither is known.
Result<std::filesystem::path> user_downloads_dir();

// <downloads>/LumoDesktop
[[nodiscard]] std::filesystem::path app_downloads_dir(const std::filesystem::path& downloads_dir);

// <downloads>/LumoDesktop/attachments
[[nodiscard]] std::filesystem::path attachments_dir(const std::filesystem::path& downloads_dir);

// Makes `folder`, a folder inside the Downloads folder, with every folder on the way. The folders
// below Downloads are the application's own and only the user may enter them (0700, like the
// database's folder); one an earlier version left open is closed again. Fails with the system's
// text.
Result<void> create_private_folder(const std::filesystem::path& downloads_dir,
                                   const std::filesystem::path& folder);

}  // namespace lumo::downloads
