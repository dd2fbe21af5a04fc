// "download_attachment_file": message attachments into <Downloads>/LumoDesktop/attachments,
// with retries and redacted log lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "logging/logging.h"
#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::downloads {

inline constexpr std::string_view kAttachmentLogTarget = "app_lib::screenshot";
inline constexpr std::string_view kAttachmentUserAgent = "LumoDesktop/attachment-download";
inline constexpr int kAttachmentAttempts = 3;

struct AttachmentDownloadHooks {
  // The pause between attempts (n x 300 ms after attempt n): waits, then calls `resume`, which
  // runs the next attempt on the calling thread. Without it the next attempt follows at once.
  std::function<void(std::chrono::milliseconds, std::function<void()> resume)> pause;
  // One diagnostic line; nothing is logged when empty.
  std::function<void(logging::Level, const std::string&)> log;
};

// The application's pause (a timer, then the next attempt on the blocking pool) and log
// (defined with the commands).
[[nodiscard]] AttachmentDownloadHooks default_attachment_hooks(const framework::AppHandle& app);

// GETs `url` into a new file at `target` (or the next free numbered name if `target` was
// taken meanwhile), up to three attempts; `done` gets the path written. Each attempt blocks the
// thread it runs on; no thread waits through a pause.
void download_remote_attachment(const std::string& url, const std::filesystem::path& target,
                                const AttachmentDownloadHooks& hooks,
                                std::function<void(Result<std::filesystem::path>)> done);

// The whole command: name rules, folders, free name, download. `done` gets the saved path.
void download_attachment_file(const std::string& url, const std::optional<std::string>& file_name,
                              const Result<std::filesystem::path>& downloads_dir,
                              const AttachmentDownloadHooks& hooks,
                              std::function<void(Result<std::string>)> done);

}  // namespace lumo::downloads
