#include "logging/logging.h"

#include "lumo/errno_text.h"
#include "lumo/url_redaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace lumo::logging {
namespace {

std::atomic<std::shared_ptr<Logger>> g_logger;

// Writes all of `bytes`; a short write continues where it stopped. Errors are dropped: a log
// line that cannot be written must not fail the code that logs it.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

struct PreparedFile {
  int fd = -1;
  // Where the earlier run's lines went when the file was over the limit.
  std::optional<std::filesystem::path> kept;
};

// An oversized file becomes "<name>.1" (replacing the one kept before), so the run before this
// one, a crashed one above all, still has its lines; then the file is opened for appending.
Result<PreparedFile> prepare_file(const std::filesystem::path& path) {
  PreparedFile prepared;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) > kMaxLogFileBytes) {
    std::filesystem::path kept = previous_log_file(path);
    if (::rename(path.c_str(), kept.c_str()) != 0)
      return fail(fmt::format("cannot keep oversized log file {} as {}: {}", path.string(),
                              kept.string(), errno_text(errno)));
    prepared.kept = std::move(kept);
  }
  prepared.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (prepared.fd < 0)
    return fail(fmt::format("cannot open log file {}: {}", path.string(), errno_text(errno)));
  return prepared;
}

}  // namespace

std::filesystem::path previous_log_file(const std::filesystem::path& file) {
  std::filesystem::path kept = file;
  kept += ".1";
  return kept;
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

std::string format_line(std::chrono::system_clock::time_point time, std::string_view target,
                        Level level, std::string_view message) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  std::string line = fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] ",
                                 utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                 utc.tm_min, utc.tm_sec, target, level_name(level));
  line.append(message);
  line.push_back('\n');
  return line;
}

Result<std::shared_ptr<Logger>> Logger::open(LoggerConfig config) {
  std::shared_ptr<Logger> logger(new Logger(std::move(config)));
  const std::string names[] = {logger->m_config.product_name + ".log",
                               std::string(kAppLogFileName)};
  for (const auto& name : names) {
    auto path = logger->m_config.log_dir / name;
    auto prepared = prepare_file(path);
    if (!prepared)
      return fail(std::move(prepared.error()));  // the destructor closes what was opened
    logger->m_fds.push_back(prepared->fd);
    logger->m_paths.push_back(std::move(path));
    if (prepared->kept)
      logger->m_kept.push_back(std::move(*prepared->kept));
  }
  return logger;
}

Logger::~Logger() {
  for (const int fd : m_fds)
    ::close(fd);
}

void Logger::write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level))
    return;
  const auto now = m_config.clock ? m_config.clock() : std::chrono::system_clock::now();
  // A URL never reaches a log with its user information or a token in its query.
  const std::string line =
      message.find("://") == std::string_view::npos
          ? format_line(now, target, level, message)
          : format_line(now, target, level, redaction::redact_urls_in(message));
  // One lock for all destinations keeps the lines in the same order everywhere; each
  // destination gets the line in a single write (O_APPEND), so readers never see two lines
  // mixed.
  std::lock_guard lock(m_write_lock);
  if (m_config.console)
    write_all(STDOUT_FILENO, line);
  for (const int fd : m_fds)
    write_all(fd, line);
}

Result<void> create_log_dir(const std::filesystem::path& dir) {
  if (dir.empty())
    return fail(std::string("log directory is empty"));
  std::filesystem::path current;
  for (const auto& part : dir) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST)
      continue;
    return fail(
        fmt::format("cannot create log directory {}: {}", current.string(), errno_text(errno)));
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return fail(fmt::format("log directory {} is not a directory", dir.string()));
  return {};
}

Result<void> setup_logger(LoggerConfig config) {
  auto logger = Logger::open(std::move(config));
  if (!logger)
    return fail(std::move(logger.error()));
  install(std::move(*logger));
  return {};
}

void install(std::shared_ptr<Logger> logger) {
  g_logger.store(std::move(logger));
}

std::vector<std::filesystem::path> kept_files() {
  const auto logger = g_logger.load();
  return logger ? logger->kept_files() : std::vector<std::filesystem::path>{};
}

bool enabled(Level level) {
  const auto logger = g_logger.load();
  return logger && logger->enabled(level);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (const auto logger = g_logger.load())
    logger->write(level, target, message);
}

}  // namespace lumo::logging
