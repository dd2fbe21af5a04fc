// The command table entries of the downloads module: "download_attachment_to_downloads",
// "download_attachment_file" and "save_generated_file_to_downloads".
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::downloads {

std::vector<lib::Command> downloads_commands();

}  // namespace lumo::downloads
