// What the window code adds to framework::Window: the application's window state, an inner
// size given in physical pixels, and a geometry wait whose continuation runs on a worker.
#pragma once

#include <functional>
#include <optional>

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"
#include "native/window/window_state.h"

namespace lumo::native::window {

using framework::PhysicalSize;
using framework::Window;

// The window code's state of the application `window` belongs to.
[[nodiscard]] WindowState& state_of(const Window& window);

// The inner size in physical pixels, at the window's scale.
Result<void> set_inner_size_physical(const Window& window, PhysicalSize size);

// X11 geometry is asynchronous: a move or resize is only a request to the window manager.
// Runs `then` once the window reports the given outer position and, when given, outer size,
// so that the reads that follow see the new geometry; or once a bounded wait has passed (a
// window manager that placed the window elsewhere leaves the reads with what it chose). No
// thread waits meanwhile. `then` runs exactly once, on a worker (off the main thread's event
// handling), or at once when the application has gone.
void when_outer_geometry(const Window& window, PhysicalPosition position,
                         std::optional<PhysicalSize> size, std::function<void()> then);

}  // namespace lumo::native::window
