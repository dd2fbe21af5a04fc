/*
 * Turns a JSON text into a command, all or nothing: malformed JSON, a non-object, or an id, method
 * or parameter value that is not a string yields no command.
 */
#include "protocol/command.h"

#include <nlohmann/json.hpp>

namespace lumo::call_core::protocol {

std::optional<NativeCallCoreCommand> parse_command(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) {
    return std::nullopt;
  }
  const auto id = json.find("id");
  const auto method = json.find("method");
  if (id == json.end() || !id->is_string() || method == json.end() || !method->is_string()) {
    return std::nullopt;
  }
  NativeCallCoreCommand command{id->get<std::string>(), method->get<std::string>(), {}};
  // Absent or null params leave the map empty; another non-object value rejects the command.
  if (const auto params = json.find("params"); params != json.end() && !params->is_null()) {
    if (!params->is_object()) {
      return std::nullopt;
    }
    for (const auto& [key, value] : params->items()) {
      if (!value.is_string()) {
        return std::nullopt;
      }
      command.params.emplace(key, value.get<std::string>());
    }
  }
  return command;
}

}  // namespace lumo::call_core::protocol
