#include "native/window/main_window_size.h"

#include <cmath>

#include "logging/logging.h"
#include "native/window/framework_window.h"
#include "native/window/window_diagnostics.h"

namespace lumo::native::window {
namespace {

bool differs(double a, double b) {
  return std::fabs(a - b) > kSizeTolerance;
}

std::optional<PhysicalSize> rounded_size(const std::optional<LogicalSize>& size) {
  if (!size)
    return std::nullopt;
  return PhysicalSize{to_unsigned_length(size->width), to_unsigned_length(size->height)};
}

}  // namespace

LogicalSize get_active_main_window_min_size(const WindowState& state) {
  return state.main_min_size();
}

LogicalSize set_active_main_window_min_size(WindowState& state, double width, double height) {
  const LogicalSize value = floored_min_size(width, height);
  state.set_main_min_size(value);
  return value;
}

Result<void> apply_main_window_min_size(const Window& window) {
  const LogicalSize min = get_active_main_window_min_size(state_of(window));
  log_window_diagnostics("before_set_min_size", window);
  if (auto done = window.set_min_size(min); !done)
    return done;
  log_window_diagnostics("after_set_min_size", window);
  return {};
}

Result<void> sync_existing_main_window_min_size(AppPort& app) {
  auto main = app.find_window("main");
  if (!main) {
    logging::info(kLogTarget,
                  "[window-min-size] phase=sync_existing_main_window label=main "
                  "window_exists=false target_min_width={} target_min_height={}",
                  format_float(kMinWidthFloor), format_float(kMinHeightFloor));
    return {};
  }
  logging::info(kLogTarget,
                "[window-min-size] phase=sync_existing_main_window label=main window_exists=true");
  return apply_main_window_min_size(*main);
}

Result<void> ensure_main_window_logical_size(const Window& window, double min_width,
                                             double min_height, double target_width,
                                             double target_height) {
  const std::string& label = window.label();
  logging::info(kLogTarget,
                "[window-resize] phase=before_set_size label={} target_width={} target_height={}",
                label, format_float(target_width), format_float(target_height));
  auto inner = window.inner_size();
  if (!inner)
    return fail(inner.error());
  auto scale = window.scale_factor();
  if (!scale)
    return fail(scale.error());
  const LogicalSize current{inner->width / *scale, inner->height / *scale};
  const LogicalSize next{next_logical_length(target_width, min_width, current.width),
                         next_logical_length(target_height, min_height, current.height)};
  if (differs(next.width, current.width) || differs(next.height, current.height)) {
    if (auto done = window.set_size(next); !done)
      return done;
  }
  logging::info(kLogTarget,
                "[window-resize] phase=after_set_size label={} current_logical_width={} "
                "current_logical_height={} next_width={} next_height={}",
                label, format_float(current.width), format_float(current.height),
                format_float(next.width), format_float(next.height));
  return {};
}

Result<std::optional<LogicalSize>> resolve_current_monitor_outer_logical_work_area_size(
    const Window& window, double scale_factor) {
  auto current = window.current_monitor();
  if (!current)
    return fail(current.error());
  auto primary = window.primary_monitor();
  if (!primary)
    return fail(primary.error());
  const std::optional<Monitor>& monitor = current->has_value() ? *current : *primary;
  if (!monitor)
    return std::optional<LogicalSize>{};
  return std::optional<LogicalSize>(LogicalSize{monitor->work_area_size.width / scale_factor,
                                                monitor->work_area_size.height / scale_factor});
}

namespace {

// The restore-size repair before the fit: false when the window is in a state it leaves alone.
Result<bool> repair_restore_size(const Window& window) {
  const std::string& label = window.label();
  log_window_state("repair_main_window_after_restore_before", window);
  if (auto done = apply_main_window_min_size(window); !done)
    return fail(done.error());
  auto fullscreen = window.is_fullscreen();
  if (!fullscreen)
    return fail(fullscreen.error());
  auto maximized = window.is_maximized();
  if (!maximized)
    return fail(maximized.error());
  auto minimized = window.is_minimized();
  if (!minimized)
    return fail(minimized.error());
  if (*fullscreen || *maximized || *minimized) {
    logging::info(kLogTarget,
                  "[window-state] phase=repair_main_window_after_restore_skipped label={} "
                  "is_fullscreen={} is_maximized={} is_minimized={}",
                  label, *fullscreen, *maximized, *minimized);
    log_window_state("repair_main_window_after_restore_after", window);
    return false;
  }
  auto outer = window.outer_size();
  if (!outer)
    return fail(outer.error());
  auto scale = window.scale_factor();
  if (!scale)
    return fail(scale.error());
  const LogicalSize current{outer->width / *scale, outer->height / *scale};
  auto work = resolve_current_monitor_outer_logical_work_area_size(window, *scale);
  if (!work)
    return fail(work.error());
  const LogicalSize next = resolve_restore_logical_size(
      *work, current.width, current.height, get_active_main_window_min_size(state_of(window)));
  if (differs(next.width, current.width) || differs(next.height, current.height)) {
    logging::info(kLogTarget,
                  "[window-resize] phase=repair_main_window_restore_size label={} "
                  "current_outer_logical_width={} current_outer_logical_height={} "
                  "next_outer_width={} next_outer_height={} work_area_outer_logical_size={}",
                  label, format_float(current.width), format_float(current.height),
                  format_float(next.width), format_float(next.height),
                  format_optional_size(rounded_size(*work)));
    auto inner = window.inner_size();
    if (!inner)
      return fail(inner.error());
    const PhysicalSize target_outer{
        std::max<std::uint32_t>(to_unsigned_length(next.width * *scale), 1),
        std::max<std::uint32_t>(to_unsigned_length(next.height * *scale), 1)};
    const PhysicalSize target_inner = inner_size_for_outer(target_outer, *outer, *inner);
    if (auto done = window.set_size({target_inner.width / *scale, target_inner.height / *scale});
        !done) {
      return fail(done.error());
    }
  }
  return true;
}

}  // namespace

void repair_main_window_after_restore(Window window, Done done) {
  auto repaired = repair_restore_size(window);
  if (!repaired) {
    done(fail(repaired.error()));
    return;
  }
  if (!*repaired) {
    done({});
    return;
  }
  fit_main_window_to_work_area(window, [window, done = std::move(done)](Result<bool> fitted) {
    if (!fitted) {
      done(fail(fitted.error()));
      return;
    }
    log_window_state("repair_main_window_after_restore_after", window);
    done({});
  });
}

namespace {

// The geometry after a fit, once the window manager has carried it out.
Result<void> log_fitted_geometry(const Window& window) {
  auto after_position = window.outer_position();
  if (!after_position)
    return fail(after_position.error());
  auto after_outer = window.outer_size();
  if (!after_outer)
    return fail(after_outer.error());
  auto after_inner = window.inner_size();
  if (!after_inner)
    return fail(after_inner.error());
  logging::info(kLogTarget,
                "[WindowDiagnostics] after fit main window: outer_position=({}, {}), "
                "outer_size={}x{}, inner_size={}x{}",
                after_position->x, after_position->y, after_outer->width, after_outer->height,
                after_inner->width, after_inner->height);
  log_window_state("fit_main_window_to_work_area_after", window);
  return {};
}

// Everything before the wait: the target bounds, or none when the window stays as it is.
Result<std::optional<FittedBounds>> request_fit(const Window& window) {
  const std::string& label = window.label();
  auto fullscreen = window.is_fullscreen();
  if (!fullscreen)
    return fail(fullscreen.error());
  auto maximized = window.is_maximized();
  if (!maximized)
    return fail(maximized.error());
  auto minimized = window.is_minimized();
  if (!minimized)
    return fail(minimized.error());
  log_window_state("fit_main_window_to_work_area_before", window);
  if (*fullscreen || *maximized || *minimized) {
    logging::info(kLogTarget,
                  "[window-state] phase=fit_main_window_to_work_area_skipped label={} "
                  "is_fullscreen={} is_maximized={} is_minimized={}",
                  label, *fullscreen, *maximized, *minimized);
    return std::optional<FittedBounds>{};
  }
  auto current = window.current_monitor();
  if (!current)
    return fail(current.error());
  std::optional<Monitor> monitor = *current;
  if (!monitor) {
    auto primary = window.primary_monitor();
    if (!primary)
      return fail(primary.error());
    monitor = *primary;
  }
  if (!monitor)
    return std::optional<FittedBounds>{};
  const WorkArea area{monitor->work_area_position, monitor->work_area_size};
  if (area.size.width == 0 || area.size.height == 0) {
    logging::info(kLogTarget,
                  "[window-state] phase=fit_main_window_to_work_area_skipped label={} "
                  "reason=empty_work_area",
                  label);
    return std::optional<FittedBounds>{};
  }
  auto position = window.outer_position();
  if (!position)
    return fail(position.error());
  auto outer = window.outer_size();
  if (!outer)
    return fail(outer.error());
  auto inner = window.inner_size();
  if (!inner)
    return fail(inner.error());
  auto scale = window.scale_factor();
  if (!scale)
    return fail(scale.error());
  logging::info(kLogTarget,
                "[WindowDiagnostics] before fit main window: outer_position=({}, {}), "
                "outer_size={}x{}, inner_size={}x{}, scale_factor={}, work_area_position=({}, {}), "
                "work_area_size={}x{}",
                position->x, position->y, outer->width, outer->height, inner->width, inner->height,
                format_float(*scale), area.position.x, area.position.y, area.size.width,
                area.size.height);
  const FittedBounds fitted =
      fit_bounds_to_work_area(position->x, position->y, outer->width, outer->height, area);
  if (fitted == FittedBounds{position->x, position->y, outer->width, outer->height}) {
    logging::info(kLogTarget,
                  "[WindowDiagnostics] fit main window unchanged: fitted_position=({}, {}), "
                  "fitted_size={}x{}",
                  fitted.x, fitted.y, fitted.width, fitted.height);
    log_window_state("fit_main_window_to_work_area_unchanged", window);
    return std::optional<FittedBounds>{};
  }
  const PhysicalSize fitted_size{fitted.width, fitted.height};
  const PhysicalSize new_inner = inner_size_for_outer(fitted_size, *outer, *inner);
  if (auto done = set_inner_size_physical(window, new_inner); !done)
    return fail(done.error());
  if (auto done = window.set_position({fitted.x, fitted.y}); !done)
    return fail(done.error());
  return std::optional<FittedBounds>(fitted);
}

}  // namespace

void fit_main_window_to_work_area(Window window, FitDone done) {
  auto requested = request_fit(window);
  if (!requested) {
    done(fail(requested.error()));
    return;
  }
  if (!*requested) {
    done(false);
    return;
  }
  const FittedBounds& fitted = **requested;
  const Window moved = window;
  when_outer_geometry(moved, {fitted.x, fitted.y}, PhysicalSize{fitted.width, fitted.height},
                      [window = std::move(window), done = std::move(done)] {
                        if (auto logged = log_fitted_geometry(window); !logged) {
                          done(fail(logged.error()));
                          return;
                        }
                        done(true);
                      });
}

}  // namespace lumo::native::window
