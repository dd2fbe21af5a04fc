#include "native/window/framework_window.h"

#include <chrono>

namespace lumo::native::window {
namespace {

// How long an operation waits for the window manager to carry out a move or resize.
constexpr std::chrono::milliseconds kGeometryLimit{500};

}  // namespace

WindowState& state_of(const Window& window) {
  return *window.app().manage<WindowState>();
}

Result<void> set_inner_size_physical(const Window& window, PhysicalSize size) {
  auto scale = window.scale_factor();
  if (!scale)
    return fail(scale.error());
  return window.set_size({size.width / *scale, size.height / *scale});
}

// The wait ends on the main thread; the operation goes on on a worker, as it started.
void when_outer_geometry(const Window& window, PhysicalPosition position,
                         std::optional<PhysicalSize> size, std::function<void()> then) {
  window.when_outer_geometry(position, size, kGeometryLimit,
                             [app = window.app().downgrade(), then = std::move(then)]() mutable {
                               auto alive = app.upgrade();
                               if (!alive) {
                                 then();
                                 return;
                               }
                               alive->spawn(std::move(then));
                             });
}

}  // namespace lumo::native::window
