// Waiting for the window manager without holding a thread. On X11 a move or resize is only a
// request: the window reports its new geometry once the window manager has answered with a
// configure event. Main thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app_core.h"

namespace lumo::framework::gtk {

// Runs `then` once the window reports this outer position (and, when given, this outer size):
// at once when it already does or no longer exists, after a configure event that brings it, and
// otherwise when `limit` has passed. `then` runs exactly once, on the main thread.
void when_outer_geometry(AppCore& core, const std::string& label, PhysicalPosition position,
                         std::optional<PhysicalSize> size, std::chrono::milliseconds limit,
                         std::function<void()> then);

// After a configure event of the window: runs the waits its geometry now satisfies.
void check_geometry_waits(AppCore& core, const std::string& label);

}  // namespace lumo::framework::gtk
