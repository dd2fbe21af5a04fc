// NativeCallCoreCommand: the command record the executable sends.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::call_core::protocol {

using Params = std::map<std::string, std::string>;

struct NativeCallCoreCommand {
  std::string id;
  std::string method;
  // Absent or null "params" reads as no parameters.
  Params params;
};

// Reads one command from JSON text (already valid UTF-8). Absent when the text is not JSON, the
// top level is not an object, "id" or "method" is missing or not a string, or "params" is
// present, not null, and not an object of strings. Other keys are ignored.
[[nodiscard]] std::optional<NativeCallCoreCommand> parse_command(std::string_view text);

}  // namespace lumo::call_core::protocol
