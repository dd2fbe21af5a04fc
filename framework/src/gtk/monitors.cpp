/*
 * Reads monitors from GDK and converts them to the framework's Monitor in physical pixels. The
 * lookups by list, primary and window share monitor_info; without a display they give an empty
 * list or nullopt.
 */
#include "gtk/monitors.h"

#include <cmath>

namespace lumo::framework::gtk {
namespace {

// GDK reports application pixels, so values are multiplied by the monitor's own scale: x 1920 at
// scale 2 becomes 3840.
PhysicalPosition scaled_position(const GdkRectangle& r, int scale) {
  return {static_cast<std::int32_t>(r.x * scale), static_cast<std::int32_t>(r.y * scale)};
}
// Clamped before the cast, since a negative int would wrap to a huge unsigned size.
PhysicalSize scaled_size(const GdkRectangle& r, int scale) {
  return {static_cast<std::uint32_t>(std::max(0, r.width * scale)),
          static_cast<std::uint32_t>(std::max(0, r.height * scale))};
}

}  // namespace

Monitor monitor_info(GdkMonitor* monitor) {
  Monitor out;
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work{};
  // The part left free by panels: with a 40 pixel bar on top of 1920 by 1080, it starts at y 40
  // and is 1040 high.
  gdk_monitor_get_workarea(monitor, &work);
  // GDK may know no model; the name then stays empty and monitor_to_json writes null.
  if (const char* model = gdk_monitor_get_model(monitor))
    out.name = model;
  out.position = scaled_position(geometry, scale);
  out.size = scaled_size(geometry, scale);
  out.work_area_position = scaled_position(work, scale);
  out.work_area_size = scaled_size(work, scale);
  out.scale_factor = scale;
  return out;
}

std::vector<Monitor> available_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      out.push_back(monitor_info(monitor));
  }
  return out;
}

std::optional<Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return std::nullopt;
  // Null when no monitor is set as primary, even though monitors exist.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr)
    return std::nullopt;
  return monitor_info(monitor);
}

std::optional<Monitor> monitor_of(GtkWindow* window) {
  // A GTK window has no GdkWindow until it is realized.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gdk_display_get_default();
  if (native == nullptr || display == nullptr)
    return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, native);
  if (monitor == nullptr)
    return std::nullopt;
  return monitor_info(monitor);
}

Json monitor_to_json(const Monitor& m) {
  return {{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
          {"position", {{"x", m.position.x}, {"y", m.position.y}}},
          {"size", {{"width", m.size.width}, {"height", m.size.height}}},
          {"scaleFactor", m.scale_factor},
          {"workArea",
           {{"position", {{"x", m.work_area_position.x}, {"y", m.work_area_position.y}}},
            {"size", {{"width", m.work_area_size.width}, {"height", m.work_area_size.height}}}}}};
}

}  // namespace lumo::framework::gtk
