// The user's Downloads folder and "download_attachment_to_downloads".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include "lumo/json.h"

#include "lumo/result.h"

namespace lumo::desktop_update {

// The XDG download directory, else ~/Downloads. Fails with a text when neither is known.
Result<std::filesystem::path> user_downloads_dir();

// <downloads>/LumoDesktop/attachments
[[nodiscard]] std::filesystem::path attachments_dir(const std::filesystem::path& downloads_dir);

struct DownloadedFile {
  std::string path;
  std::string file_name;
};

void to_json(lumo::Json& out, const DownloadedFile& file);

// Saves `url` into <downloads>/LumoDesktop/attachments through the atomic writer; a file of the
// same name is replaced. `downloads_dir` is the resolver's answer. Blocking.
Result<DownloadedFile> download_attachment_to_downloads(
    const std::string& url, const std::optional<std::string>& file_name,
    const Result<std::filesystem::path>& downloads_dir);

}  // namespace lumo::desktop_update
