#include "native/window/widget_placement.h"

#include <chrono>

#include "logging/logging.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_geometry.h"
#include "native/window/window_lookup.h"

namespace lumo::native::window {
namespace {

constexpr int kFocusAttempts = 4;
constexpr std::chrono::milliseconds kFocusPause{16};

// Sets the outer position, remembers the request and waits for the window to report it.
Result<void> place_widget(WindowPort& widget, PhysicalPosition target,
                          std::optional<PhysicalPosition> reported_before) {
  if (auto done = widget.set_outer_position(target); !done)
    return done;
  widget.state().set_last_widget_request(
      WidgetRequestedPosition{target, reported_before.value_or(target)});
  widget.await_outer_geometry(target, std::nullopt);
  return {};
}

void focus_attempt(AppPort& app, std::shared_ptr<WindowPort> widget, int attempt, FocusDone done) {
  if (auto requested = widget->set_focus(); !requested) {
    done(fail(requested.error()));
    return;
  }
  auto focused = widget->is_focused();
  if (!focused) {
    done(fail(focused.error()));
    return;
  }
  if (*focused || attempt >= kFocusAttempts) {
    done(*focused);
    return;
  }
  app.after(kFocusPause, [&app, widget = std::move(widget), attempt, done = std::move(done)] {
    focus_attempt(app, widget, attempt + 1, done);
  });
}

}  // namespace

PhysicalPosition widget_move_origin(PhysicalPosition reported,
                                    const std::optional<WidgetRequestedPosition>& last) {
  if (last && reported == last->reported_before && reported != last->requested) {
    return last->requested;
  }
  return reported;
}

void forget_widget_requested_position(WindowState& state) {
  state.set_last_widget_request(std::nullopt);
}

Result<void> set_widget_position(AppPort& app, double x, double y) {
  auto widget = get_window(app, "widget");
  if (!widget)
    return fail(widget.error());
  const PhysicalPosition target{to_position_coordinate(x), to_position_coordinate(y)};
  logging::info(kLogTarget,
                "[WidgetPosition] phase=set_widget_position_request x={} y={} rounded_x={} "
                "rounded_y={}",
                format_float(x), format_float(y), target.x, target.y);
  std::optional<PhysicalPosition> before;
  if (auto reported = (*widget)->outer_position())
    before = *reported;
  if (auto done = place_widget(**widget, target, before); !done)
    return done;
  log_widget_window_state("set_widget_position_after", app);
  return {};
}

Result<void> move_widget_by(AppPort& app, double dx, double dy) {
  auto widget = get_window(app, "widget");
  if (!widget)
    return fail(widget.error());
  auto position = (*widget)->outer_position();
  if (!position)
    return fail(position.error());
  auto scale = (*widget)->scale_factor();
  if (!scale)
    return fail(scale.error());
  const PhysicalPosition origin = widget_move_origin(*position, app.state().last_widget_request());
  const PhysicalPosition target{saturating_add(origin.x, to_position_coordinate(dx * *scale)),
                                saturating_add(origin.y, to_position_coordinate(dy * *scale))};
  if (auto done = place_widget(**widget, target, *position); !done)
    return done;
  log_widget_window_state("move_widget_by_after", app);
  return {};
}

Result<void> start_widget_drag(AppPort& app) {
  auto widget = get_window(app, "widget");
  if (!widget)
    return fail(widget.error());
  if (auto done = (*widget)->start_dragging(); !done)
    return done;
  // The window manager moves the window now; the next relative move starts from what it reports.
  forget_widget_requested_position(app.state());
  return {};
}

void focus_widget_window(AppPort& app, FocusDone done) {
  auto widget = get_window(app, "widget");
  if (!widget) {
    done(fail(widget.error()));
    return;
  }
  focus_attempt(app, std::move(*widget), 1, std::move(done));
}

}  // namespace lumo::native::window
