// The command table as data: every command's name, where its body runs, its order group and its
// declared arguments. Written at build time so that the front end's wrappers and the tests can
// be held against the table itself.
#pragma once

#include "lib/commands/command_table.h"

namespace lumo::lib {

// [{"name", "mode" ("main" | "worker" | "blocking"), "orderGroup" (only when set),
//   "args": [{"key", "type", "required"}]}], by name.
[[nodiscard]] Json command_manifest(const CommandTable& table);

}  // namespace lumo::lib
