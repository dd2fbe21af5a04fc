#include "native/window/widget_placement.h"

#include <chrono>

#include "logging/logging.h"
#include "native/window/framework_window.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_geometry.h"
#include "native/window/window_lookup.h"

namespace lumo::native::window {
namespace {

constexpr int kFocusAttempts = 4;
constexpr std::chrono::milliseconds kFocusPause{16};

// Sets the outer position, remembers the request and waits for the window to report it; then
// the line with what it reports.
void place_widget(AppPort& app, Window widget, PhysicalPosition target,
                  std::optional<PhysicalPosition> reported_before, std::string_view phase,
                  Done done) {
  if (auto requested = widget.set_position(target); !requested) {
    done(requested);
    return;
  }
  state_of(widget).set_last_widget_request(
      WidgetRequestedPosition{target, reported_before.value_or(target)});
  const Window moved = widget;
  when_outer_geometry(moved, target, std::nullopt,
                      [&app, widget = std::move(widget), phase, done = std::move(done)] {
                        log_widget_window_state(phase, app);
                        done({});
                      });
}

void focus_attempt(AppPort& app, Window widget, int attempt, FocusDone done) {
  if (auto requested = widget.set_focus(); !requested) {
    done(fail(requested.error()));
    return;
  }
  auto focused = widget.is_focused();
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

void set_widget_position(AppPort& app, double x, double y, Done done) {
  auto widget = get_window(app, "widget");
  if (!widget) {
    done(fail(widget.error()));
    return;
  }
  const PhysicalPosition target{to_position_coordinate(x), to_position_coordinate(y)};
  logging::info(kLogTarget,
                "[WidgetPosition] phase=set_widget_position_request x={} y={} rounded_x={} "
                "rounded_y={}",
                format_float(x), format_float(y), target.x, target.y);
  std::optional<PhysicalPosition> before;
  if (auto reported = widget->outer_position())
    before = *reported;
  place_widget(app, std::move(*widget), target, before, "set_widget_position_after",
               std::move(done));
}

void move_widget_by(AppPort& app, double dx, double dy, Done done) {
  auto widget = get_window(app, "widget");
  if (!widget) {
    done(fail(widget.error()));
    return;
  }
  auto position = widget->outer_position();
  if (!position) {
    done(fail(position.error()));
    return;
  }
  auto scale = widget->scale_factor();
  if (!scale) {
    done(fail(scale.error()));
    return;
  }
  const PhysicalPosition origin = widget_move_origin(*position, app.state().last_widget_request());
  const PhysicalPosition target{saturating_add(origin.x, to_position_coordinate(dx * *scale)),
                                saturating_add(origin.y, to_position_coordinate(dy * *scale))};
  place_widget(app, std::move(*widget), target, *position, "move_widget_by_after", std::move(done));
}

Result<void> start_widget_drag(AppPort& app) {
  auto widget = get_window(app, "widget");
  if (!widget)
    return fail(widget.error());
  if (auto done = widget->start_dragging(); !done)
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
