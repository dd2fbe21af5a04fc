// The command table entries of the desktop update module that exist so far:
// "download_attachment_to_downloads".
#pragma once

#include <vector>

#include "lib/command.h"

namespace lumo::desktop_update {

std::vector<lib::Command> desktop_update_commands();

}  // namespace lumo::desktop_update
