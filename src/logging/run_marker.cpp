/*
 * Keeps a small record of the running process on disk, so that a start can tell whether the run
 * before it removed its own. RunMarker::start first reads the record left in the log directory,
 * then replaces it with one for this run, and end unlinks it. The text is built by
 * format_run_record and taken apart by parse_run_record, so the two must change together.
 */
#include "logging/run_marker.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>

#include "lumo/errno_text.h"
#include "lumo/unique_fd.h"

namespace lumo::logging {
namespace {

std::string utc_text(std::chrono::system_clock::time_point time) {
  // Rounded down to whole seconds first, so a fraction cannot push the text into the next second.
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::optional<RunRecord> read_marker(const std::filesystem::path& file) {
  const auto text = read_whole_file(file);
  if (!text)
    return std::nullopt;
  return parse_run_record(*text);
}

Result<void> write_whole(const std::filesystem::path& file, const std::string& text) {
  // The temporary file lies beside the target, so the rename stays within one directory and swaps
  // the record in one step.
  std::filesystem::path temporary = file;
  temporary += ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(fmt::format("cannot write {}: {}", temporary.string(), errno_text(errno)));
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0) {
      // Kept before the cleanup, since close and unlink may change errno.
      const int code = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return fail(fmt::format("cannot write {}: {}", temporary.string(), errno_text(code)));
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return fail(fmt::format("cannot write {}: {}", file.string(), errno_text(code)));
  }
  return {};
}

}  // namespace

std::string format_run_record(const RunRecord& record) {
  return fmt::format("pid={} started={}\n", record.pid, record.started);
}

RunRecord parse_run_record(std::string_view text) {
  RunRecord record;
  if (const auto at = text.find("pid="); at != std::string_view::npos) {
    // For "pid=42 started=..." the digits begin after the four characters of "pid=" and from_chars
    // stops at the space, giving 42. Without a usable number the pid stays 0.
    const std::string_view digits = text.substr(at + 4);
    std::from_chars(digits.data(), digits.data() + digits.size(), record.pid);
  }
  if (const auto at = text.find("started="); at != std::string_view::npos) {
    std::string_view started = text.substr(at + 8);
    // Without a line feed, find gives npos and the whole rest is taken.
    started = started.substr(0, started.find('\n'));
    record.started = std::string(started);
  }
  return record;
}

Result<RunMarker> RunMarker::start(const std::filesystem::path& log_dir,
                                   std::chrono::system_clock::time_point now, pid_t pid) {
  const std::filesystem::path file = log_dir / kRunMarkerFileName;
  std::optional<RunRecord> previous = read_marker(file);
  if (auto written = write_whole(file, format_run_record({pid, utc_text(now)})); !written)
    return fail(std::move(written.error()));
  return RunMarker(file, std::move(previous));
}

Result<void> RunMarker::end() const {
  if (::unlink(m_file.c_str()) != 0 && errno != ENOENT)
    return fail(fmt::format("cannot remove {}: {}", m_file.string(), errno_text(errno)));
  return {};
}

}  // namespace lumo::logging
