// The IPC message parser on arbitrary text: it must answer a message or an error, within its
// bounds, for anything a page can post.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ipc/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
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
