// The command table entries of the desktop update module:
// "download_attachment_to_downloads" and the update commands.
#pragma once

#include <vector>

#include "lib/command.h"

namespace lumo::desktop_update {

std::vector<lib::Command> desktop_update_commands();

}  // namespace lumo::desktop_update
