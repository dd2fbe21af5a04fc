// Fills the command table with every module's commands.
#pragma once

#include "lib/commands/command_table.h"

namespace lumo::app_lib {

Result<void> register_app_commands(lib::CommandTable& table);

}  // namespace lumo::app_lib
