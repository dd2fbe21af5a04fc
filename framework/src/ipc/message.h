// The text a page posts on the IPC channel: {"cmd", "payload"} or {"cmd", "bytes" (Base64)},
// plus "key" from the top-level document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "lumo/result.h"

namespace lumo::framework::ipc {

// Bounds on one message, checked before and while parsing: a page of any origin can post.
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;
inline constexpr std::size_t kMaxMessageDepth = 128;  // the message object itself is level 1
// A child web view (a mini-app, any page its user opens there) posts requests, never uploads:
// its messages are held far below the bound of the application's own windows.
inline constexpr std::size_t kMaxChildMessageBytes = 1u << 20;

struct IpcMessage {
  std::string command;
  lumo::Json payload;  // null for a bytes payload, and for one kept as text
  // The payload as the page wrote it, for a command that reads its own payload text.
  std::optional<std::string> payload_text;
  bool is_bytes = false;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> key;
  // Payload keys whose value (or the key itself) repeated a field name: key -> that name.
  std::map<std::string, std::string, std::less<>> repeated_fields;
};

// The commands whose payload is handed on as its JSON text, checked within the message's bounds
// but not parsed into a tree: a command that reads a large payload straight into its own types.
using TextPayloadCommands = std::set<std::string, std::less<>>;

// Fails with a text that starts "IPC message refused: " for a message over the bounds, and
// "malformed IPC message" for anything else it cannot use. The whole message is checked before
// any part of it is used, whether or not its payload is kept as text.
Result<IpcMessage> parse_message(std::string_view text,
                                 const TextPayloadCommands& text_payloads = {},
                                 std::size_t max_bytes = kMaxMessageBytes);

// "plugin:<plugin>|<command>" split into its parts; empty when the name has not that form.
struct PluginCommand {
  std::string plugin;
  std::string command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace lumo::framework::ipc
