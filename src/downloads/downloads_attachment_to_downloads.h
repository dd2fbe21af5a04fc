// "download_attachment_to_downloads": one attachment saved under its final name only once it is
// complete.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include "lumo/json.h"

#include "lib/commands/command_answer.h"
#include "lumo/result.h"

namespace lumo::downloads {

struct DownloadedFile {
  std::string path;
  std::string file_name;
};

void to_json(lumo::Json& out, const DownloadedFile& file);
// The record as a command answers it.
[[nodiscard]] lib::answer::Type downloaded_file_answer();

// Saves `url` into <downloads>/LumoDesktop/attachments through the atomic writer; a file of the
// same name is replaced. `downloads_dir` is the resolver's answer. Blocking.
Result<DownloadedFile> download_attachment_to_downloads(
    const std::string& url, const std::optional<std::string>& file_name,
    const Result<std::filesystem::path>& downloads_dir);

}  // namespace lumo::downloads
