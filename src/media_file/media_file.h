// "read_media_file_for_upload": an image or video picked by the user, handed to the page as
// Base64 for upload. Only a file the user chose in this run's file dialog is read, and only
// while it is still the file that was chosen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "lib/commands/command.h"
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

// The files the user chose in file dialogs during this run, each path with the file it named
// then (device and inode): a file swapped or linked in its place later is another file.
class PickedFiles {
 public:
  // Paths that name nothing now are left out.
  void remember(const std::vector<std::string>& paths);
  // The path was chosen and still names the same file as `device` and `inode`.
  [[nodiscard]] bool is_picked(const std::filesystem::path& path, dev_t device, ino_t inode) const;
  [[nodiscard]] bool was_picked(const std::filesystem::path& path) const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::pair<dev_t, ino_t>> m_files;  // guarded by m_mutex
};

// The application's picks (the file dialog plugin fills it).
PickedFiles& picked_files();

// Reads at most `limit` + 1 bytes of a picked file; `size` is the number of bytes read. The
// name is the file's name as the application shows it (`shown_file_name`).
Result<MediaFileForUpload> read_media_file_for_upload(const std::filesystem::path& path,
                                                      const PickedFiles& picks,
                                                      std::uint64_t limit = kMaxMediaFileBytes);

std::vector<lib::Command> media_file_commands();

}  // namespace lumo::media_file
