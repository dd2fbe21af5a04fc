/*
 * Walks the table in the order its listing gives, turns each command into one JSON object and
 * stops at the first whose answer type is unset, so a caller gets a complete array or an error
 * text, never a partial list.
 */
#include "lib/commands/command_manifest.h"

#include <fmt/format.h>

namespace lumo::lib {
namespace {

const char* mode_name(CommandMode mode) {
  switch (mode) {
    case CommandMode::Sync:
      return "main";
    case CommandMode::Async:
      return "worker";
    case CommandMode::Blocking:
      return "blocking";
  }
  // Reached only for a value that is none of the three enumerators, since the switch has no
  // default.
  return "main";
}

}  // namespace

Result<Json> command_manifest(const CommandTable& table) {
  Json out = Json::array();
  for (const Command* command : table.commands()) {
    if (!command->answer_type)
      return fail(fmt::format("command `{}` does not state its answer", command->name));
    Json args = Json::array();
    for (const auto& decl : command->args)
      args.push_back({{"key", decl.key}, {"type", decl.type}, {"required", decl.required}});
    Json entry = {{"name", command->name}, {"mode", mode_name(command->mode)}};
    if (!command->order_group.empty())
      entry["orderGroup"] = command->order_group;
    entry["args"] = std::move(args);
    entry["answer"] = command->answer_type->description();
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace lumo::lib
