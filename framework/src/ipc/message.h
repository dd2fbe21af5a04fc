// The text a page posts on the IPC channel: {"cmd", "payload"} or {"cmd", "bytes" (Base64)},
// plus "key" from the top-level document.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::framework::ipc {

struct IpcMessage {
  std::string command;
  nlohmann::json payload;  // null for a bytes payload
  bool is_bytes = false;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> key;
};

Result<IpcMessage> parse_message(std::string_view text);

// "plugin:<plugin>|<command>" split into its parts; empty when the name has not that form.
struct PluginCommand {
  std::string plugin;
  std::string command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace lumo::framework::ipc
