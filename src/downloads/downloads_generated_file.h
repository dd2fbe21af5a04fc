// "save_generated_file_to_downloads": bytes made by the front end (Base64) into
// <Downloads>/LumoDesktop or a sub-folder of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lumo/result.h"

namespace lumo::downloads {

// Answers the saved path. Blocking (file work).
Result<std::string> save_generated_file_to_downloads(
    const std::optional<std::string>& content_base64, const std::optional<std::string>& file_name,
    const std::optional<std::string>& sub_directory,
    const Result<std::filesystem::path>& downloads_dir);

}  // namespace lumo::downloads
