// Desktop Entry helpers shared by every entry the application writes (the autostart entry, the
// link handler's entry): the Exec key's quoting and the path of the running executable.
#pragma once

#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::platform::desktop_entry {

// The target of /proc/self/exe.
[[nodiscard]] Result<std::string> current_executable();

// One Exec argument under the Desktop Entry rules: in double quotes, with `"`, `` ` ``, `$` and
// `\` escaped by a backslash and `%` doubled. (The key file's own escaping comes on top when the
// value is written.)
[[nodiscard]] std::string quote_exec_argument(std::string_view argument);

// The Exec value that starts `executable` with no arguments. GLib's launcher looks the program
// up before it expands "%%", so a path holding "%" is started through /usr/bin/env.
[[nodiscard]] std::string exec_line(std::string_view executable);

}  // namespace lumo::platform::desktop_entry
