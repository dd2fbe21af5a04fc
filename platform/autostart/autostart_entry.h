// Launch at login through an XDG autostart entry: a desktop entry file in the user's autostart
// folder (normally `$XDG_CONFIG_HOME/autostart`) that starts the executable, with no arguments,
// when the user logs in.
#pragma once

#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::platform::autostart {

struct AutostartEntry {
  std::string folder;      // the autostart folder
  std::string file_name;   // "<name>.desktop"
  std::string name;        // the entry's Name
  std::string executable;  // absolute path of the program to start
};

// The autostart folder of this user: `g_get_user_config_dir()`/autostart.
[[nodiscard]] std::string user_autostart_folder();

// The target of /proc/self/exe.
[[nodiscard]] Result<std::string> current_executable();

// True when the entry's file parses and neither hides it (Hidden=true) nor switches it off
// (X-GNOME-Autostart-enabled=false). A missing file is false; a file that cannot be read fails
// with the system's text.
[[nodiscard]] Result<bool> is_enabled(const AutostartEntry& entry);

// Writes the entry anew (the folder created when missing; a temporary file renamed over the old
// one, mode 0644): Type=Application, Name, Exec, X-GNOME-Autostart-enabled=true.
[[nodiscard]] Result<void> enable(const AutostartEntry& entry);

// Removes the entry's file; a missing one is success.
[[nodiscard]] Result<void> disable(const AutostartEntry& entry);

// One Exec argument under the Desktop Entry rules: in double quotes, with `"`, `` ` ``, `$` and
// `\` escaped by a backslash and `%` doubled. (The key file's own escaping comes on top when the
// value is written.)
[[nodiscard]] std::string quote_exec_argument(std::string_view argument);

// The Exec value that starts `executable` with no arguments. GLib's launcher looks the program
// up before it expands "%%", so a path holding "%" is started through /usr/bin/env.
[[nodiscard]] std::string exec_line(std::string_view executable);

}  // namespace lumo::platform::autostart
