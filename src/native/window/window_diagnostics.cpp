#include "native/window/window_diagnostics.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "logging/logging.h"
#include "native/window/framework_window.h"
#include "native/window/widget_preference.h"

namespace lumo::native::window {
namespace {

constexpr std::string_view kUnavailable = "unavailable";

template <class T>
std::optional<T> value_of(Result<T> result) {
  if (!result)
    return std::nullopt;
  return std::move(*result);
}

}  // namespace

std::string format_float(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits in scientific form, "d.ddde±x", laid out again in plain form.
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const bool negative = text.front() == '-';
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.')
      digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int point = exponent + 1;  // digits before the decimal point
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string format_optional_size(const std::optional<PhysicalSize>& size) {
  if (!size)
    return std::string(kUnavailable);
  return fmt::format("{}x{}", size->width, size->height);
}

std::string format_optional_position(const std::optional<PhysicalPosition>& position) {
  if (!position)
    return std::string(kUnavailable);
  return fmt::format("({}, {})", position->x, position->y);
}

std::string format_optional_bool(const std::optional<bool>& value) {
  if (!value)
    return std::string(kUnavailable);
  return *value ? "true" : "false";
}

std::string format_optional_scale_factor(const std::optional<double>& scale) {
  if (!scale)
    return std::string(kUnavailable);
  return format_float(*scale);
}

WindowSizeSnapshot collect_window_size_snapshot(const Window& window) {
  WindowSizeSnapshot snapshot;
  snapshot.inner_size = value_of(window.inner_size());
  snapshot.outer_size = value_of(window.outer_size());
  snapshot.scale_factor = value_of(window.scale_factor());
  return snapshot;
}

std::string format_window_diagnostics_log(std::string_view phase, std::string_view label,
                                          double target_min_width, double target_min_height,
                                          const WindowSizeSnapshot& snapshot) {
  return fmt::format(
      "[window-min-size] phase={} label={} target_min_width={} target_min_height={} "
      "inner_size={} outer_size={} scale_factor={}",
      phase, label, format_float(target_min_width), format_float(target_min_height),
      format_optional_size(snapshot.inner_size), format_optional_size(snapshot.outer_size),
      format_optional_scale_factor(snapshot.scale_factor));
}

std::string format_window_state_log(std::string_view phase, std::string_view label,
                                    const WindowStateRecord& record) {
  return fmt::format(
      "[window-state] phase={} label={} is_fullscreen={} is_maximized={} is_minimized={} "
      "is_visible={} outer_position={} inner_size={} outer_size={} scale_factor={} "
      "work_area_position={} work_area_size={}",
      phase, label, format_optional_bool(record.is_fullscreen),
      format_optional_bool(record.is_maximized), format_optional_bool(record.is_minimized),
      format_optional_bool(record.is_visible), format_optional_position(record.outer_position),
      format_optional_size(record.snapshot.inner_size),
      format_optional_size(record.snapshot.outer_size),
      format_optional_scale_factor(record.snapshot.scale_factor),
      format_optional_position(record.work_area_position),
      format_optional_size(record.work_area_size));
}

std::optional<Monitor> monitor_for_diagnostics(const Window& window) {
  if (auto current = window.current_monitor(); current && current->has_value())
    return **current;
  if (auto primary = window.primary_monitor(); primary && primary->has_value())
    return **primary;
  return std::nullopt;
}

void log_window_state(std::string_view phase, const Window& window) {
  WindowStateRecord record;
  record.is_fullscreen = value_of(window.is_fullscreen());
  record.is_maximized = value_of(window.is_maximized());
  record.is_minimized = value_of(window.is_minimized());
  record.is_visible = value_of(window.is_visible());
  record.outer_position = value_of(window.outer_position());
  record.snapshot = collect_window_size_snapshot(window);
  if (auto monitor = monitor_for_diagnostics(window)) {
    record.work_area_position = monitor->work_area_position;
    record.work_area_size = monitor->work_area_size;
  }
  if (!logging::enabled(logging::Level::Info))
    return;
  logging::info(kLogTarget, "{}", format_window_state_log(phase, window.label(), record));
}

void log_window_diagnostics(std::string_view phase, const Window& window) {
  const WindowSizeSnapshot snapshot = collect_window_size_snapshot(window);
  const LogicalSize min = state_of(window).main_min_size();
  logging::info(
      kLogTarget, "{}",
      format_window_diagnostics_log(phase, window.label(), min.width, min.height, snapshot));
}

void log_widget_window_state(std::string_view phase, AppPort& app) {
  auto widget = app.find_window("widget");
  if (!widget) {
    logging::info(kLogTarget, "[WidgetPosition] phase={} window=missing", phase);
    return;
  }
  const auto position = value_of(widget->outer_position());
  const auto size = value_of(widget->outer_size());
  const bool visible = value_of(widget->is_visible()).value_or(false);
  const bool minimized = value_of(widget->is_minimized()).value_or(false);
  if (!logging::enabled(logging::Level::Info))
    return;
  logging::info(kLogTarget,
                "[WidgetPosition] phase={} position={} size={} visible={} minimized={} "
                "manually_hidden={}",
                phase, format_optional_position(position), format_optional_size(size), visible,
                minimized, is_widget_manually_hidden(app));
}

}  // namespace lumo::native::window
