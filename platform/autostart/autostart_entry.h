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

// True when the entry's file parses and neither hides it (Hidden=true) nor switches it off
// (X-GNOME-Autostart-enabled=false). A missing file is false; a file that cannot be read fails
// with the system's text.
[[nodiscard]] Result<bool> is_enabled(const AutostartEntry& entry);

// Writes the entry anew (the folder created when missing; a temporary file renamed over the old
// one, mode 0644): Type=Application, Name, Exec (desktop_entry::exec_line),
// X-GNOME-Autostart-enabled=true.
[[nodiscard]] Result<void> enable(const AutostartEntry& entry);

// Removes the entry's file; a missing one is success.
[[nodiscard]] Result<void> disable(const AutostartEntry& entry);

}  // namespace lumo::platform::autostart
