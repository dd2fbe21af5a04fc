// The five database commands of the front end: "db_init", "db_query", "db_query_one",
// "db_execute" and "db_execute_batch". All run synchronously.
#pragma once

#include <vector>

#include "lib/commands/command.h"

namespace lumo::db {

std::vector<lumo::lib::Command> db_commands();

}  // namespace lumo::db
