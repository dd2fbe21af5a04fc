// The IPC message parser on arbitrary text: it must answer a message or an error, within its
// bounds, for anything a page can post.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ipc/message.h"
#include "lumo/record/bounded_parse.h"
#include "lumo/record/json_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The message is checked without a tree: that check must agree with the parse that builds one.
  constexpr lumo::record::ParseLimits limits{.max_bytes = 1 << 20, .max_depth = 16};
  const auto parsed = lumo::record::parse_bounded(text, limits);
  const auto scanned = lumo::record::scan_bounded(text, limits);
  if (bool(parsed) != bool(scanned) || (parsed && parsed->repeated != scanned->repeated))
    __builtin_trap();
  auto message = lumo::framework::ipc::parse_message(text);
  if (message) {
    // What routing and the argument readers do next: look at the names, walk the payload.
    (void)lumo::framework::ipc::split_plugin_command(message->command);
    (void)message->payload.dump(-1, ' ', true, lumo::Json::error_handler_t::replace);
    // A repeat is only ever reported for an argument the payload has (an empty name is a name).
    for (const auto& [key, name] : message->repeated_fields) {
      if (!message->payload.is_object() || !message->payload.contains(key))
        __builtin_trap();
    }
  }
  return 0;
}
