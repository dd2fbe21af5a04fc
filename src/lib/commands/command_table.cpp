/*
 * Keeps commands in a hash map whose keys are views into the names of the commands it owns.
 * Registration checks a command before storing it, lookup hands out a pointer the table still
 * owns, and listing sorts by name because the map has no order of its own.
 */
#include "lib/commands/command_table.h"

#include <fmt/format.h>
#include <algorithm>
#include <memory>

namespace lumo::lib {

bool is_valid_command_name(std::string_view name) {
  if (name.size() < 7 || name.size() > 40)
    return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

Result<void> CommandTable::add(Command command) {
  if (!is_valid_command_name(command.name))
    return fail(fmt::format("invalid command name `{}`", command.name));
  if (!command.body && !command.deferred)
    return fail(fmt::format("command `{}` has no body", command.name));
  if (command.body && command.deferred)
    return fail(fmt::format("command `{}` has two bodies", command.name));
  if (command.deferred && !command.order_group.empty())
    return fail(
        fmt::format("command `{}` answers later and cannot join an order group", command.name));
  // The command moves to the heap before its key is taken. A short name may be stored inside the
  // string object itself, so a view of the parameter's name would dangle; the heap object keeps
  // its address when the map rehashes.
  auto owned = std::make_unique<Command>(std::move(command));
  const std::string_view key = owned->name;
  if (m_commands.contains(key))
    return fail(fmt::format("command `{}` registered twice", key));
  m_commands.emplace(key, std::move(owned));
  return {};
}

// Stops at the first failure; the commands added before it stay in the table.
Result<void> CommandTable::add_all(std::vector<Command> commands) {
  for (auto& command : commands) {
    if (auto added = add(std::move(command)); !added)
      return added;
  }
  return {};
}

const Command* CommandTable::find(std::string_view name) const {
  // No stored name has such a length, so the answer needs no hashing.
  if (name.size() < 7 || name.size() > 40)
    return nullptr;
  const auto found = m_commands.find(name);
  return found == m_commands.end() ? nullptr : found->second.get();
}

std::vector<const Command*> CommandTable::commands() const {
  std::vector<const Command*> out;
  out.reserve(m_commands.size());
  for (const auto& [name, command] : m_commands)
    out.push_back(command.get());
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
  return out;
}

}  // namespace lumo::lib
