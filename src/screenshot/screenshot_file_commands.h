// The file commands of the screenshot module: "download_attachment_file",
// "save_generated_file_to_downloads", "open_path" and "open_screen_recording_settings".
#pragma once

#include <vector>

#include "lib/command.h"

namespace lumo::screenshot {

std::vector<lib::Command> file_commands();

}  // namespace lumo::screenshot
