// The command table entries of the HTTP relay: "http_request".
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::http {

std::vector<lib::Command> http_commands();

}  // namespace lumo::http
