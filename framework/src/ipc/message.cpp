/*
 * Checks the text a page posted and unpacks it. parse_message scans the whole text for bounds,
 * form and repeated fields first, then takes the command, the key and either bytes or payload from
 * the scanned members. split_plugin_command takes a plugin command's name apart for routing.
 */
#include "ipc/message.h"

#include <glib.h>

#include "lumo/record/json_scan.h"
#include "lumo/record/reader.h"

namespace lumo::framework::ipc {
namespace {

// The member's value when it is a JSON string, decoded.
std::optional<std::string> string_value(std::string_view value) {
  std::string out;
  record::JsonCursor cursor(value);
  if (!cursor.string(out))
    return std::nullopt;
  return out;
}

}  // namespace

Result<IpcMessage> parse_message(std::string_view text, const TextPayloadCommands& text_payloads,
                                 std::size_t max_bytes) {
  // Checked in one pass without building a tree; only the payload is parsed, and only when its
  // command takes it as a value.
  auto scanned = record::scan_bounded(
      text, {.max_bytes = max_bytes, .max_depth = kMaxMessageDepth, .path_depth = 2});
  if (!scanned) {
    if (scanned.error().starts_with("invalid JSON"))
      return fail(std::string("malformed IPC message"));
    return fail("IPC message refused: " + scanned.error());
  }
  if (!scanned->is_object)
    return fail(std::string("malformed IPC message"));
  IpcMessage out;
  // A field repeated in the message object itself refuses the message, as it would be unclear
  // which value counts. Repeats inside the payload are only noted.
  for (auto& repeated : scanned->repeated) {
    if (repeated.path.empty())
      return fail("malformed IPC message: " + record::duplicate_field(repeated.name));
    if (repeated.path.front() != "payload")
      continue;
    // Filed under the payload's top-level key. {"a":1,"a":2} notes a -> a, and {"a":{"b":1,"b":2}}
    // notes a -> b. emplace keeps the first note for a key.
    const std::string& key = repeated.path.size() == 1 ? repeated.name : repeated.path[1];
    out.repeated_fields.emplace(key, std::move(repeated.name));
  }
  // No member repeats past this point.
  const auto member = [&](std::string_view name) -> const std::string_view* {
    for (const auto& m : scanned->members) {
      if (m.key == name)
        return &m.value;
    }
    return nullptr;
  };
  std::optional<std::string> command;
  if (const auto* cmd = member("cmd"))
    command = string_value(*cmd);
  // A "cmd" that is absent, not a string or empty ends here alike.
  if (!command || command->empty())
    return fail(std::string("malformed IPC message: no command name"));
  out.command = std::move(*command);
  if (const auto* key = member("key"))
    out.key = string_value(*key);
  // Bytes win: with both members present, the payload is not looked at.
  if (const auto* bytes = member("bytes")) {
    auto encoded = string_value(*bytes);
    if (!encoded)
      return fail(std::string("malformed IPC message: bytes are not Base64 text"));
    gsize length = 0;
    // GLib allocates the buffer, so it is copied out and released with g_free.
    guchar* decoded = g_base64_decode(encoded->c_str(), &length);
    out.is_bytes = true;
    out.bytes.assign(decoded, decoded + length);
    g_free(decoded);
    out.repeated_fields.clear();
    return out;
  }
  // With neither bytes nor payload the message is still accepted, its payload null.
  if (const auto* payload = member("payload")) {
    // Only an object payload has keys; elsewhere a repeat belongs to no argument.
    if (!payload->starts_with('{'))
      out.repeated_fields.clear();
    if (text_payloads.contains(out.command)) {
      out.payload_text.emplace(*payload);
    } else {
      // With exceptions off, a parse failure shows as a discarded value.
      out.payload = lumo::Json::parse(payload->begin(), payload->end(), nullptr,
                                      /*allow_exceptions=*/false);
      if (out.payload.is_discarded())
        return fail(std::string("malformed IPC message"));
    }
  }
  return out;
}

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix))
    return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto bar = name.find('|');
  // Both parts need text and just one bar may stand between them: "plugin:a|b" splits, while
  // "plugin:|b", "plugin:a|" and "plugin:a|b|c" do not.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size())
    return std::nullopt;
  if (name.find('|', bar + 1) != std::string_view::npos)
    return std::nullopt;
  return PluginCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

}  // namespace lumo::framework::ipc
