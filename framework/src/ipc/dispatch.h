// Routes one call: "plugin:" commands through the capability check to their plugin, the
// application's own commands to its invoke handler.
#pragma once

#include <string_view>

#include "lumo/framework/invoke.h"

namespace lumo::framework {
class AppCore;
struct WebviewEntry;
}  // namespace lumo::framework

namespace lumo::framework::ipc {

// A message that arrived on the IPC channel of `entry` (main thread).
void handle_message(AppCore& core, const WebviewEntry& entry, std::string_view text,
                    Resolver::Deliver deliver);

void route(AppCore& core, InvokeRequest request, const Resolver& resolver);

}  // namespace lumo::framework::ipc
