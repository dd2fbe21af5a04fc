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

}  // namespace lumo::downloads
