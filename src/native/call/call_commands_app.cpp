/*
 * Binds the commands to the running application: a window port is made from the app handle at each
 * request, while the channel is fetched once, when the list is built.
 */
#include "native/call/call_commands.h"
#include "native/call_core/framework_core_window_port.h"

namespace lumo::native::call {

std::vector<lib::Command> call_commands() {
  return call_commands(CallBackend{
      .windows =
          [](const framework::AppHandle& app) {
            return call_core::make_framework_core_window_port(app);
          },
      .channel = call_core::process_core_channel(),
  });
}

}  // namespace lumo::native::call
