// The installer helper: a detached shell that waits for the application to end, installs the
// package with the administrator prompt, opens the package in the system's package opener when
// that fails, and starts the installed application when it succeeds. Every step is a line in
// the update log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lumo/result.h"

namespace lumo::desktop_update {

struct InstallerSettings {
  // The install command; the package's absolute path is appended.
  std::vector<std::string> install_command;
  std::string opener;
  unsigned sleep_seconds = 2;
  // The executable the package installs, started after a successful install.
  std::string installed_executable;
};

// pkexec /usr/bin/apt-get install --yes --no-remove, xdg-open, 2 s, the build's executable.
[[nodiscard]] InstallerSettings default_installer_settings(std::string installed_executable);

// The helper's script text. It takes every value as a positional argument.
[[nodiscard]] const std::string& installer_script();

// The arguments of `sh` that run the helper for `package`.
[[nodiscard]] std::vector<std::string> installer_argv(const InstallerSettings& settings,
                                                      const std::filesystem::path& package,
                                                      const std::string& file_name,
                                                      const std::filesystem::path& log_path);

// Starts the helper in a session of its own with stdin, stdout and stderr on /dev/null and
// returns without waiting. Fails with "启动自动安装失败：{}".
Result<void> start_installer(const InstallerSettings& settings,
                             const std::filesystem::path& package, const std::string& file_name,
                             const std::filesystem::path& log_path);

}  // namespace lumo::desktop_update
