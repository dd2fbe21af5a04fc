// The widget's own placement commands: absolute position, relative moves while dragging, the
// window manager's drag, and focus before its context menu opens.
#pragma once

#include <functional>
#include <optional>

#include "native/window/window_port.h"

namespace lumo::native::window {

// The position a relative move starts from: the reported one, unless the window still reports
// where it stood before the last request (the request is still on its way).
[[nodiscard]] PhysicalPosition widget_move_origin(
    PhysicalPosition reported, const std::optional<WidgetRequestedPosition>& last);

// Forgets the last request (a new widget window, or a drag by the window manager).
void forget_widget_requested_position(WindowState& state);

// Both wait for the widget to report the new position (boundedly): `done` runs then, once;
// `app` stays alive until it has.
void set_widget_position(AppPort& app, double x, double y, Done done);
void move_widget_by(AppPort& app, double dx, double dy, Done done);
Result<void> start_widget_drag(AppPort& app);

// Asks for the widget's focus until the window reports it (true) or the attempts run out (false),
// with a pause between attempts that holds no thread. `done` runs exactly once, on the calling
// thread when the first attempt decides and from the pause's timer otherwise; `app` stays alive
// until then.
using FocusDone = std::function<void(Result<bool>)>;
void focus_widget_window(AppPort& app, FocusDone done);

}  // namespace lumo::native::window
