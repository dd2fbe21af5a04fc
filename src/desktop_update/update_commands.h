// The command table entries of the update itself: "get_installed_desktop_version" and
// "download_and_open_update_installer".
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::desktop_update {

std::vector<lib::Command> update_commands();

}  // namespace lumo::desktop_update
