// The installer helper: a detached shell that waits for the application to end, installs the
// package with the administrator prompt, opens the package in the system's package opener when
// that fails, and starts the installed application when it succeeds. Every step is a line in
// the update log. The administrator's step installs only a copy of its own whose sha256 it has
// checked itself; a package that is not the one checked is neither installed nor opened.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::desktop_update {

// The name the administrator's step runs under ($0 of its shell).
inline constexpr std::string_view kPrivilegedScriptName = "lumo-desktop-install";

struct InstallerSettings {
  // The install command; the package's sha256 and its absolute path are appended.
  std::vector<std::string> install_command;
  std::string opener;
  unsigned sleep_seconds = 2;
  // The executable the package installs, started after a successful install.
  std::string installed_executable;
};

// pkexec /bin/sh -c <copy, check, apt-get install --yes --no-remove>, xdg-open, 2 s, the build's
// executable.
[[nodiscard]] InstallerSettings default_installer_settings(std::string installed_executable);

// The helper's script text. It takes every value as a positional argument.
[[nodiscard]] const std::string& installer_script();

// The arguments of `sh` that run the helper for `package`.
[[nodiscard]] std::vector<std::string> installer_argv(const InstallerSettings& settings,
                                                      const std::filesystem::path& package,
                                                      const std::string& file_name,
                                                      const std::string& sha256,
                                                      const std::filesystem::path& log_path);

// Starts the helper in a session of its own with stdin, stdout and stderr on /dev/null and
// returns without waiting. Fails with "启动自动安装失败：{}".
Result<void> start_installer(const InstallerSettings& settings,
                             const std::filesystem::path& package, const std::string& file_name,
                             const std::string& sha256, const std::filesystem::path& log_path);

}  // namespace lumo::desktop_update
