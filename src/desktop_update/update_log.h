// The update log "update-install.log": one line per step of an update, in the application's log
// directory, mirrored into the application log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumo::desktop_update {

using LogFields = std::vector<std::pair<std::string, std::string>>;

// Backslash, double quote, line feed and carriage return written as \\, \", \n and \r.
[[nodiscard]] std::string escape_log_value(std::string_view value);

// "ts={} scope=desktop-update event={}" and ` key="value"` per field.
[[nodiscard]] std::string update_log_line(std::int64_t seconds, std::string_view event,
                                          const LogFields& fields);

// Writes the line (the current time) to the application log and appends it to `log_path`,
// creating the folder and file when needed. Failures are warnings in the application log only.
void append_update_install_log(const std::filesystem::path& log_path, std::string_view event,
                               const LogFields& fields);

}  // namespace lumo::desktop_update
