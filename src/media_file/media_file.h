// "read_media_file_for_upload": an image or video picked by the user, handed to the page as
// Base64 for upload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "lib/command.h"
#include "lumo/result.h"

namespace lumo::media_file {

inline constexpr std::uint64_t kMaxMediaFileBytes = 104'857'600;  // 100 MiB, inclusive

struct MediaFileForUpload {
  std::string name;
  std::string mime_type;
  std::uint64_t size = 0;
  std::string extension;
  std::string base64;
};

void to_json(lumo::Json& out, const MediaFileForUpload& file);

// The path's last extension, lower-cased; fails when there is none or it is not UTF-8.
Result<std::string> resolve_extension(const std::filesystem::path& path);
[[nodiscard]] bool is_supported_media_extension(std::string_view extension);
// The MIME type of a supported extension ("" for any other).
[[nodiscard]] std::string_view resolve_mime_type(std::string_view extension);

// Reads at most `limit` + 1 bytes; `size` is the number of bytes read.
Result<MediaFileForUpload> read_media_file_for_upload(const std::filesystem::path& path,
                                                      std::uint64_t limit = kMaxMediaFileBytes);

std::vector<lib::Command> media_file_commands();

}  // namespace lumo::media_file
