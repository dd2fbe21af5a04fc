// The command table entries of the opener module: "open_path" and
// "open_screen_recording_settings".
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::opener {

std::vector<lib::Command> opener_commands();

}  // namespace lumo::opener
