// The window commands over any AppPort: the GTK build hands in the framework's port
// (window_commands.h), the tests an in-memory one.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "lib/commands/command.h"
#include "native/window/window_port.h"

namespace lumo::native::window {

using AppPortFactory = std::function<std::unique_ptr<AppPort>(const framework::AppHandle& app)>;

// The asynchronous window commands (visibility, unread count, size, widget placement).
[[nodiscard]] std::vector<lib::Command> window_port_commands(AppPortFactory make_port);

}  // namespace lumo::native::window
