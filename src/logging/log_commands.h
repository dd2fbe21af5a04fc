// The front end's side of the log: "log_frontend" forwards its lines into the logger and
// "read_log_tail" reads back the end of "app.log".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/commands/command.h"
#include "logging/logging.h"
#include "lumo/result.h"

namespace lumo::logging {

// Target of every line the front end forwards.
inline constexpr std::string_view kFrontendTarget = "app_lib::logging";

inline constexpr std::uint64_t kDefaultTailLines = 200;
inline constexpr std::uint64_t kMaxTailLines = 2000;

// "warn", "debug" and "error" in any letter case map to their level; every other text is Info.
[[nodiscard]] Level frontend_level(std::string_view level);

// "[<timestamp>] <message>", or "[frontend] <message>" without a timestamp.
[[nodiscard]] std::string frontend_message(std::string_view message,
                                           std::optional<std::int64_t> timestamp);

// Writes one front-end record through the installed logger; never fails.
void log_frontend(std::string_view level, std::string_view message,
                  std::optional<std::int64_t> timestamp);

// `path` in double quotes, with quotes, backslashes and control characters escaped.
[[nodiscard]] std::string quote_path(const std::filesystem::path& path);

// The last `lines` lines (200 when absent, at most 2000) of "app.log" in `log_dir`, or of
// "app.log.log" when only that one exists, joined with line feeds. Resolves with
// "日誌文件不存在：<quoted path>" when neither file exists; fails with "讀取日誌文件失敗: ..."
// when the file cannot be read or is not valid UTF-8.
Result<std::string> read_log_tail(const std::filesystem::path& log_dir,
                                  std::optional<std::uint64_t> lines);

// How "read_log_tail" finds the log directory.
using LogDirResolver =
    std::function<Result<std::filesystem::path>(const lib::CommandContext& context)>;

// "log_frontend" and "read_log_tail", with the directory taken from the application's paths.
std::vector<lib::Command> logging_commands();
std::vector<lib::Command> logging_commands(LogDirResolver resolve_log_dir);

}  // namespace lumo::logging
