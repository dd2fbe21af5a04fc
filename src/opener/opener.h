// "open_path" and "open_screen_recording_settings": files, folders and links go to the
// desktop's default handler through GIO, never through a shell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::opener {

// Hands a URI to the default handler; the error is the system's message.
using UriLauncher = std::function<Result<void>(const std::string& uri)>;
// Finds a program on PATH (absolute path), none when it is not installed.
using ProgramFinder = std::function<std::optional<std::string>(const std::string& program)>;
// Starts argv[0] with the other arguments as they are, without a shell, and does not wait.
using ProgramSpawner = std::function<Result<void>(const std::vector<std::string>& argv)>;

// A URI ("https://...", "mailto:...", "file:///...") stays as it is; a path (made absolute
// against the working directory) becomes a file:// URI.
Result<std::string> open_target_uri(std::string_view path);

Result<void> open_path(const std::string& path, const UriLauncher& launch);

// The desktop's privacy settings (GNOME's "gnome-control-center privacy" where installed).
Result<void> open_screen_recording_settings(const ProgramFinder& find, const ProgramSpawner& spawn);

// The real facilities: g_app_info_launch_default_for_uri, g_find_program_in_path and
// lumo::spawn::start_detached.
Result<void> launch_default_for_uri(const std::string& uri);
std::optional<std::string> find_program(const std::string& program);
Result<void> spawn_program(const std::vector<std::string>& argv);

}  // namespace lumo::opener
