// The application's command table: every command by name, filled once at start-up.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/commands/command.h"
#include "lumo/result.h"

namespace lumo::lib {

class CommandTable {
 public:
  // Fails when the name is taken or is not 7 to 40 lower-case ASCII letters and underscores.
  Result<void> add(Command command);
  Result<void> add_all(std::vector<Command> commands);

  // Byte-exact lookup: no case folding, trimming or prefix matching.
  [[nodiscard]] const Command* find(std::string_view name) const;
  [[nodiscard]] std::vector<const Command*> commands() const;
  [[nodiscard]] std::size_t size() const { return m_commands.size(); }

 private:
  std::unordered_map<std::string_view, std::unique_ptr<Command>> m_commands;
};

[[nodiscard]] bool is_valid_command_name(std::string_view name);

}  // namespace lumo::lib
