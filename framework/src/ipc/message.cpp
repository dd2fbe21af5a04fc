#include "ipc/message.h"

#include <glib.h>

#include "lumo/record/bounded_parse.h"
#include "lumo/record/reader.h"

namespace lumo::framework::ipc {

Result<IpcMessage> parse_message(std::string_view text) {
  auto parsed = record::parse_bounded(
      text, {.max_bytes = kMaxMessageBytes, .max_depth = kMaxMessageDepth, .path_depth = 2});
  if (!parsed) {
    if (parsed.error().starts_with("invalid JSON"))
      return fail(std::string("malformed IPC message"));
    return fail("IPC message refused: " + parsed.error());
  }
  lumo::Json& message = parsed->value;
  if (!message.is_object())
    return fail(std::string("malformed IPC message"));
  IpcMessage out;
  for (auto& repeated : parsed->repeated) {
    if (repeated.path.empty())
      return fail("malformed IPC message: " + record::duplicate_field(repeated.name));
    if (repeated.path.front() != "payload")
      continue;
    const std::string& key = repeated.path.size() == 1 ? repeated.name : repeated.path[1];
    out.repeated_fields.emplace(key, std::move(repeated.name));
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return fail(std::string("malformed IPC message: no command name"));
  }
  out.command = cmd->get<std::string>();
  if (const auto key = message.find("key"); key != message.end() && key->is_string())
    out.key = key->get<std::string>();
  if (const auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string())
      return fail(std::string("malformed IPC message: bytes are not Base64 text"));
    const std::string& encoded = bytes->get_ref<const std::string&>();
    gsize length = 0;
    guchar* decoded = g_base64_decode(encoded.c_str(), &length);
    out.is_bytes = true;
    out.bytes.assign(decoded, decoded + length);
    g_free(decoded);
    out.repeated_fields.clear();
    return out;
  }
  if (const auto payload = message.find("payload"); payload != message.end()) {
    out.payload = std::move(*payload);
    // Only an object payload has keys; elsewhere a repeat belongs to no argument.
    if (!out.payload.is_object())
      out.repeated_fields.clear();
  }
  return out;
}

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix))
    return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size())
    return std::nullopt;
  if (name.find('|', bar + 1) != std::string_view::npos)
    return std::nullopt;
  return PluginCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

}  // namespace lumo::framework::ipc
