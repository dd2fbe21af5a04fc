// The screenshot commands: sessions, confirmation and the image clipboard.
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::screenshot {

// "start_screenshot_session", "cancel_screenshot_session", "confirm_screenshot_selection",
// "write_image_clipboard", "read_image_clipboard".
std::vector<lib::Command> screenshot_commands();

}  // namespace lumo::screenshot
