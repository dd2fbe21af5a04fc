/*
 * Finds the path of the running program and turns a path into the Exec value of a desktop entry.
 */
#include "platform/desktop_entry/exec_line.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace lumo::platform::desktop_entry {

Result<std::string> current_executable() {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return fail(fmt::format("/proc/self/exe: {}", error.message()));
  return target.string();
}

// The result includes the outer quotes, so it must not be quoted again: a$b%c becomes "a\$b%%c",
// the doubled percent sign keeping it from being read as a field code.
std::string quote_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        quoted += '\\';
        quoted += c;
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string exec_line(std::string_view executable) {
  const std::string quoted = quote_exec_argument(executable);
  if (executable.find('%') == std::string_view::npos)
    return quoted;
  // With a percent sign, env becomes the program and the path its argument: /opt/5%/app gives
  // /usr/bin/env "/opt/5%%/app".
  return "/usr/bin/env " + quoted;
}

}  // namespace lumo::platform::desktop_entry
