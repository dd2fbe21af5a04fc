// The process-wide logger every module writes through.
//
//   lumo::logging::info("app_lib::native::window", "[window-state] phase={} label={}", phase,
//   label);
//
// Each record becomes one line "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n" (UTC), written
// whole to standard output, "<product>.log" and "app.log" in the application log directory.
// URLs in a message lose their user information and the values of token-bearing parameters
// (lumo/url_redaction.h). Records below the installed level are dropped before they are formatted;
// records written before `setup_logger` has installed a logger are dropped too.
//
// The format string must be a literal (checked at compile time); text made at run time goes
// through a placeholder, `info(target, "{}", text)`, or straight to `write(level, target, text)`.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::logging {

// Ordered from the most to the least severe: a record is written when its level is at or
// above the logger's (Error <= Warn <= Info <= Debug <= Trace).
enum class Level { Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
[[nodiscard]] std::string_view level_name(Level level);

using Clock = std::function<std::chrono::system_clock::time_point()>;

// A file over this size is set aside when the logger opens it (see previous_log_file) and a new
// one is started; a file of exactly this size stays and is appended to.
inline constexpr std::uintmax_t kMaxLogFileBytes = 40000;

// Where an oversized log file goes at start-up: "<file>.1", replacing the one kept before.
[[nodiscard]] std::filesystem::path previous_log_file(const std::filesystem::path& file);

// The file the log commands read back.
inline constexpr std::string_view kAppLogFileName = "app.log";

struct LoggerConfig {
  std::filesystem::path log_dir;
  // Names the second log file, "<product_name>.log".
  std::string product_name;
  Level level = Level::Info;
  bool console = true;
  // Where time stamps come from; the system clock when empty.
  Clock clock;
};

// "[2025-03-04][05:06:07][app_lib][INFO] message\n".
[[nodiscard]] std::string format_line(std::chrono::system_clock::time_point time,
                                      std::string_view target, Level level,
                                      std::string_view message);

class Logger {
 public:
  // Prepares "<product_name>.log", then "app.log": an existing file over kMaxLogFileBytes is
  // moved to previous_log_file(), then each is opened for appending (created 0600 when missing).
  static Result<std::shared_ptr<Logger>> open(LoggerConfig config);

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger();

  [[nodiscard]] bool enabled(Level level) const { return level <= m_config.level; }
  // Formats one line and writes it to every destination, whole, under one lock.
  void write(Level level, std::string_view target, std::string_view message);

  [[nodiscard]] const std::vector<std::filesystem::path>& files() const { return m_paths; }
  // The earlier files set aside when this logger opened its own.
  [[nodiscard]] const std::vector<std::filesystem::path>& kept_files() const { return m_kept; }

 private:
  explicit Logger(LoggerConfig config) : m_config(std::move(config)) {}

  LoggerConfig m_config;
  std::vector<std::filesystem::path> m_paths;
  std::vector<std::filesystem::path> m_kept;
  std::vector<int> m_fds;
  std::mutex m_write_lock;
};

// Creates the log directory and any missing parent with mode 0700; existing folders are left
// as they are.
Result<void> create_log_dir(const std::filesystem::path& dir);

// Opens the log files and installs the logger process-wide (a second call replaces the first).
// Fails with the reason when a file cannot be set aside or opened; nothing is installed then.
Result<void> setup_logger(LoggerConfig config);

// Installs `logger` (null removes the logger, so later records are dropped).
void install(std::shared_ptr<Logger> logger);

// The installed logger's kept_files() (none without a logger).
[[nodiscard]] std::vector<std::filesystem::path> kept_files();

[[nodiscard]] bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (!enabled(level))
    return;
  write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::Error, target, format, std::forward<Args>(args)...);
}

template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::Warn, target, format, std::forward<Args>(args)...);
}

template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::Info, target, format, std::forward<Args>(args)...);
}

template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::Debug, target, format, std::forward<Args>(args)...);
}

template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::Trace, target, format, std::forward<Args>(args)...);
}

}  // namespace lumo::logging
