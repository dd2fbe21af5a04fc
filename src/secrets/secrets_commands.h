// The command table entries of the secrets module: "secret_get" {name} (the value or null),
// "secret_put" {name, value} and "secret_delete" {name}. They wait on D-Bus or the disk: they run
// on the blocking pool, one after another per web view.
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::secrets {

std::vector<lib::Command> secrets_commands();

}  // namespace lumo::secrets
