// "download_attachment_file": message attachments into <Downloads>/LumoDesktop/attachments,
// with retries and redacted log lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "logging/logging.h"
#include "lumo/result.h"

namespace lumo::downloads {

inline constexpr std::string_view kAttachmentLogTarget = "app_lib::screenshot";
inline constexpr std::string_view kAttachmentUserAgent = "LumoDesktop/attachment-download";
inline constexpr int kAttachmentAttempts = 3;

struct AttachmentDownloadHooks {
  // Pause between attempts (n x 300 ms after attempt n).
  std::function<void(std::chrono::milliseconds)> sleep;
  // One diagnostic line; nothing is logged when empty.
  std::function<void(logging::Level, const std::string&)> log;
};

// The real pause and the application log (defined with the commands).
[[nodiscard]] AttachmentDownloadHooks default_attachment_hooks();

// GETs `url` into a new file at `target` (or the next free numbered name if `target` was
// taken meanwhile), up to three attempts. Answers the path written. Blocking.
Result<std::filesystem::path> download_remote_attachment(const std::string& url,
                                                         const std::filesystem::path& target,
                                                         const AttachmentDownloadHooks& hooks);

// The whole command: name rules, folders, free name, download. Answers the saved path.
Result<std::string> download_attachment_file(const std::string& url,
                                             const std::optional<std::string>& file_name,
                                             const Result<std::filesystem::path>& downloads_dir,
                                             const AttachmentDownloadHooks& hooks);

}  // namespace lumo::downloads
