/*
 * Formats update events as single text lines and records each one twice, first in the application
 * log and then in the update log file. The file is opened and closed for every line, so no state
 * is kept between calls. The installer helper appends lines of the same form to this file after
 * the application has ended.
 */
#include "desktop_update/update_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "logging/logging.h"
#include "lumo/unique_fd.h"

namespace lumo::desktop_update {
namespace {

constexpr std::string_view kTarget = "app_lib::desktop_update";

}  // namespace

// Keeps a value inside its quotes and on one line: a"b followed by a line feed becomes a\"b\n,
// written with visible backslashes.
std::string escape_log_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Only values are escaped, so event and keys must be plain words. Seconds 5, event "x" and field
// a=b give: ts=5 scope=desktop-update event=x a="b"
std::string update_log_line(std::int64_t seconds, std::string_view event, const LogFields& fields) {
  std::string line = "ts=" + std::to_string(seconds) + " scope=desktop-update event=";
  line += event;
  for (const auto& [key, value] : fields)
    line += " " + key + "=\"" + escape_log_value(value) + "\"";
  return line;
}

void append_update_install_log(const std::filesystem::path& log_path, std::string_view event,
                               const LogFields& fields) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative count; it is written as 0.
  const std::int64_t seconds = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  const std::string line = update_log_line(seconds, event, fields);
  logging::info(kTarget, "[desktop-update] {}", line);

  std::error_code error;
  std::filesystem::create_directories(log_path.parent_path(), error);
  if (error) {
    logging::warn(kTarget, "[desktop-update] event=update-log-dir-failed path={} error={}",
                  log_path.parent_path().string(), error.message());
    return;
  }
  // O_APPEND puts each write at the current end of the file, so earlier lines stay.
  UniqueFd fd(::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    logging::warn(kTarget, "[desktop-update] event=update-log-write-failed path={} error={}",
                  log_path.string(), std::strerror(errno));
    return;
  }
  const std::string text = line + "\n";
  (void)write_all(fd.get(), text.data(), text.size());
}

}  // namespace lumo::desktop_update
