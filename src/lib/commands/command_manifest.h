// The command table as data: every command's name, where its body runs, its order group, its
// declared arguments and what it answers. Written at build time; the front end's command map is
// generated from it, and the tests hold the table against it.
#pragma once

#include "lib/commands/command_table.h"

namespace lumo::lib {

// [{"name", "mode" ("main" | "worker" | "blocking"), "orderGroup" (only when set),
//   "args": [{"key", "type", "required"}], "answer" (lib/commands/command_answer.h)}], by name.
// Fails when a command does not state its answer.
[[nodiscard]] Result<Json> command_manifest(const CommandTable& table);

}  // namespace lumo::lib
