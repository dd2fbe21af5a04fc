// The window commands as the application registers them: the framework's port under the
// asynchronous window commands, and the synchronous content-inset command.
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::native::window {

[[nodiscard]] std::vector<lib::Command> window_commands();

}  // namespace lumo::native::window
