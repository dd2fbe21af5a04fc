/*
 * Carries out window operations by label: look up the WindowEntry, then call GTK on its window,
 * mostly through with_window(), which turns a failed lookup into the error result. GTK and GDK 3
 * measure in logical units, so operations that take or return physical pixels divide or multiply
 * by the window's whole-number scale. frame_extents() supplies the outer rectangle, which the
 * bounds, centering and outer queries build on. Some setters also record their value in the
 * WindowEntry, and later calls such as window_set_size() and window_flag() read it back from
 * there.
 */
#include "gtk/window_ops.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gtk/monitors.h"
#include "gtk/native_window.h"
#include "gtk/webview_factory.h"
#include "log.h"

namespace lumo::framework::gtk {
namespace {

// Used for both signs, so the range is symmetric: -32768 is clamped to -32767 as well.
constexpr int kX11CoordinateLimit = 32767;

// Turns a null lookup into an error text, so the callers below can dereference the entry once the
// result is good. The entry still belongs to the core.
Result<WindowEntry*> find(AppCore& core, const std::string& label) {
  WindowEntry* entry = core.find_window(label);
  if (entry == nullptr)
    return fail(fmt::format("window `{}` not found", label));
  return entry;
}

// At least 1, because callers divide by it.
int scale_of(const WindowEntry& entry) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(entry.window)));
}

// Rounds to the nearest whole unit, halves away from zero: 799.5 becomes 800.
int px(double logical) {
  return static_cast<int>(std::lround(logical));
}

// Runs `op` on the window, or answers the lookup failure.
template <class F>
auto with_window(AppCore& core, const std::string& label, F&& op)
    -> Result<std::invoke_result_t<F, WindowEntry&>> {
  auto entry = find(core, label);
  if (!entry)
    return fail(entry.error());
  // The result type follows what `op` returns. A void `op` needs a branch of its own, as there is
  // no value to put in the Result; an early return inside such an `op` still counts as success.
  if constexpr (std::is_void_v<std::invoke_result_t<F, WindowEntry&>>) {
    op(**entry);
    return {};
  } else {
    return op(**entry);
  }
}

// The window's outer rectangle in logical units, window manager decorations included. Before the
// widget is realized there is no GdkWindow to ask, so GTK's own position and size stand in and the
// frame adds nothing.
GdkRectangle frame_extents(const WindowEntry& entry) {
  GdkRectangle frame{};
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(entry.window))) {
    gdk_window_get_frame_extents(native, &frame);
  } else {
    gtk_window_get_position(entry.window, &frame.x, &frame.y);
    gtk_window_get_size(entry.window, &frame.width, &frame.height);
  }
  return frame;
}

// X11 coordinates are 16-bit: a position beyond them would wrap (and land at -1). Clamped into
// the range, with a line saying so.
std::pair<int, int> x11_position(const std::string& label, int x, int y) {
  const int clamped_x = std::clamp(x, -kX11CoordinateLimit, kX11CoordinateLimit);
  const int clamped_y = std::clamp(y, -kX11CoordinateLimit, kX11CoordinateLimit);
  if (clamped_x != x || clamped_y != y) {
    log_info(fmt::format("window `{}`: position {},{} is beyond the X11 range; clamped to {},{}",
                         label, x, y, clamped_x, clamped_y));
  }
  return {clamped_x, clamped_y};
}

// An unrealized window has no state bits set, so window_flag() answers false for minimized and
// fullscreen.
GdkWindowState native_state(const WindowEntry& entry) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(entry.window));
  return native ? gdk_window_get_state(native) : GdkWindowState{};
}

}  // namespace

Result<void> window_show(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

Result<void> window_hide(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

// The lookup serves only to report an unknown label. Closing goes through request_close(), whereas
// window_destroy() destroys the widget directly.
Result<void> window_close(AppCore& core, const std::string& label) {
  auto entry = find(core, label);
  if (!entry)
    return fail(entry.error());
  request_close(core, label);
  return ok();
}

Result<void> window_destroy(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { gtk_widget_destroy(GTK_WIDGET(w.window)); });
}

Result<void> window_minimize(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { gtk_window_iconify(w.window); });
}

Result<void> window_unminimize(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { gtk_window_deiconify(w.window); });
}

Result<void> window_maximize(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { gtk_window_maximize(w.window); });
}

Result<void> window_unmaximize(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { gtk_window_unmaximize(w.window); });
}

// Asking a hidden window for focus succeeds without doing anything, since presenting it would also
// show it.
Result<void> window_set_focus(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    // Focus never changes visibility: a hidden window stays hidden (and unfocused).
    if (!gtk_widget_get_visible(GTK_WIDGET(w.window)))
      return;
    gtk_window_present_with_time(w.window, GDK_CURRENT_TIME);
  });
}

Result<void> window_set_title(AppCore& core, const std::string& label, const std::string& title) {
  return with_window(core, label,
                     [&](WindowEntry& w) { gtk_window_set_title(w.window, title.c_str()); });
}

Result<void> window_set_resizable(AppCore& core, const std::string& label, bool resizable) {
  return with_window(core, label, [&](WindowEntry& w) {
    // Kept because window_set_size() and window_set_outer_bounds() choose their way of sizing by
    // it.
    w.resizable = resizable;
    gtk_window_set_resizable(w.window, resizable);
  });
}

Result<void> window_set_skip_taskbar(AppCore& core, const std::string& label, bool skip) {
  return with_window(core, label, [&](WindowEntry& w) {
    gtk_window_set_skip_taskbar_hint(w.window, skip);
    gtk_window_set_skip_pager_hint(w.window, skip);
  });
}

// Reads the taskbar hint alone; window_set_skip_taskbar() sets the pager hint to the same value.
Result<bool> window_is_skip_taskbar(AppCore& core, const std::string& label) {
  // The explicit bool matters: GTK returns gboolean, an int, and with_window() would otherwise
  // build a Result<int>.
  return with_window(core, label, [](WindowEntry& w) -> bool {
    return gtk_window_get_skip_taskbar_hint(w.window);
  });
}

Result<void> window_set_always_on_top(AppCore& core, const std::string& label, bool on_top) {
  return with_window(core, label, [&](WindowEntry& w) {
    // window_flag() answers AlwaysOnTop from this field, so it reports what was requested, whether
    // or not the window manager honours it.
    w.always_on_top = on_top;
    gtk_window_set_keep_above(w.window, on_top);
  });
}

Result<void> window_set_min_size(AppCore& core, const std::string& label,
                                 std::optional<LogicalSize> size) {
  return with_window(core, label, [&](WindowEntry& w) {
    // Stored before the hints are applied, since apply_geometry_hints() is given nothing but the
    // entry. An empty optional replaces an earlier minimum.
    w.min_size = size;
    apply_geometry_hints(w);
  });
}

Result<void> window_set_max_size(AppCore& core, const std::string& label,
                                 std::optional<LogicalSize> size) {
  return with_window(core, label, [&](WindowEntry& w) {
    w.max_size = size;
    apply_geometry_hints(w);
  });
}

Result<void> window_set_size(AppCore& core, const std::string& label, LogicalSize size) {
  return with_window(core, label, [&](WindowEntry& w) {
    // GTK sizes a non-resizable window by its size request, so the resize below would have no
    // effect on it alone.
    if (!w.resizable)
      gtk_widget_set_size_request(GTK_WIDGET(w.window), px(size.width), px(size.height));
    // gtk_window_resize() requires both sides to be above 0, so a width of 0.4 rounds to 0 and is
    // raised to 1.
    gtk_window_resize(w.window, std::max(1, px(size.width)), std::max(1, px(size.height)));
  });
}

Result<void> window_set_position(AppCore& core, const std::string& label,
                                 PhysicalPosition position) {
  return with_window(core, label, [&](WindowEntry& w) {
    const int scale = scale_of(w);
    // Whole-number division drops the remainder: at scale 2, 301 becomes 150, and the position
    // reads back as 300.
    const auto [x, y] = x11_position(label, position.x / scale, position.y / scale);
    gtk_window_move(w.window, x, y);
  });
}

Result<void> window_set_outer_bounds(AppCore& core, const std::string& label,
                                     PhysicalPosition position, PhysicalSize size) {
  return with_window(core, label, [&](WindowEntry& w) {
    const int scale = scale_of(w);
    // The frame (title bar, borders) is outside the size GTK resizes.
    const GdkRectangle frame = frame_extents(w);
    int inner_width = 0, inner_height = 0;
    gtk_window_get_size(w.window, &inner_width, &inner_height);
    // What the frame adds around the client size. Never negative, so a frame reported smaller than
    // the client area cannot enlarge the window.
    const int extra_width = std::max(0, frame.width - inner_width);
    const int extra_height = std::max(0, frame.height - inner_height);
    // For example, at scale 2 a requested 1600x1200 is 800x600 logical. With a frame of 804x630
    // around a client area of 800x600, the extras are 4 and 30, leaving 796x570 for GTK to set.
    const int width = std::max(1, static_cast<int>(size.width) / scale - extra_width);
    const int height = std::max(1, static_cast<int>(size.height) / scale - extra_height);
    if (!w.resizable)
      gtk_widget_set_size_request(GTK_WIDGET(w.window), width, height);
    const auto [x, y] = x11_position(label, position.x / scale, position.y / scale);
    gtk_window_move(w.window, x, y);
    gtk_window_resize(w.window, width, height);
  });
}

Result<void> window_center(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    // With no monitor known for the window, it stays where it is and the call still succeeds.
    const auto monitor = monitor_of(w.window);
    if (!monitor)
      return;
    const int scale = std::max(1, static_cast<int>(monitor->scale_factor));
    const GdkRectangle frame = frame_extents(w);
    // Centers the outer frame in the work area, after bringing the monitor's physical values to
    // logical units. At scale 2, a work area at 0,54 of 3840x2106 is 0,27 and 1920x1053; a frame
    // of 800x630 then goes to x = 1120 / 2 = 560 and y = 27 + 423 / 2 = 238.
    const int x = monitor->work_area_position.x / scale +
                  (static_cast<int>(monitor->work_area_size.width) / scale - frame.width) / 2;
    const int y = monitor->work_area_position.y / scale +
                  (static_cast<int>(monitor->work_area_size.height) / scale - frame.height) / 2;
    gtk_window_move(w.window, x, y);
  });
}

Result<void> window_start_dragging(AppCore& core, const std::string& label) {
  auto entry = find(core, label);
  if (!entry)
    return fail(entry.error());
  GdkDisplay* display = gdk_display_get_default();
  // Each step tolerates a missing predecessor, so no display, no seat and no pointer all end in
  // the one error below.
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr)
    return fail(std::string("no pointer device to drag the window with"));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The window manager takes over the move from here. It is told that button 1 is held at the
  // pointer's root coordinates, with the time of the event being handled.
  gtk_window_begin_move_drag((*entry)->window, 1, x, y, gtk_get_current_event_time());
  return ok();
}

Result<PhysicalPosition> window_outer_position(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    const int scale = scale_of(w);
    const GdkRectangle frame = frame_extents(w);
    return PhysicalPosition{frame.x * scale, frame.y * scale};
  });
}

Result<PhysicalPosition> window_inner_position(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    const int scale = scale_of(w);
    int x = 0, y = 0;
    // The origin of the GdkWindow lies inside the window manager's frame, unlike the corner
    // window_outer_position() reports.
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window))) {
      gdk_window_get_origin(native, &x, &y);
    } else {
      gtk_window_get_position(w.window, &x, &y);
    }
    return PhysicalPosition{x * scale, y * scale};
  });
}

Result<PhysicalSize> window_outer_size(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    const int scale = scale_of(w);
    const GdkRectangle frame = frame_extents(w);
    // Clamped before the cast, as a negative int would turn into a huge unsigned value.
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, frame.width * scale)),
                        static_cast<std::uint32_t>(std::max(0, frame.height * scale))};
  });
}

Result<PhysicalSize> window_inner_size(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    const int scale = scale_of(w);
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width * scale)),
                        static_cast<std::uint32_t>(std::max(0, height * scale))};
  });
}

Result<std::string> window_title(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    // Null when no title was set, and a std::string must not be built from null.
    const char* title = gtk_window_get_title(w.window);
    return std::string(title ? title : "");
  });
}

Result<bool> window_flag(AppCore& core, const std::string& label, WindowFlag flag) {
  // The explicit bool lets the cases mix gboolean and bool, which return type deduction would
  // reject.
  return with_window(core, label, [flag](WindowEntry& w) -> bool {
    const GdkWindowState state = native_state(w);
    switch (flag) {
      case WindowFlag::Visible:
        return gtk_widget_get_visible(GTK_WIDGET(w.window));
      case WindowFlag::Minimized:
        return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
      case WindowFlag::Maximized:
        return gtk_window_is_maximized(w.window);
      case WindowFlag::Fullscreen:
        return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      case WindowFlag::Focused:
        return gtk_window_is_active(w.window);
      case WindowFlag::Decorated:
        return gtk_window_get_decorated(w.window);
      case WindowFlag::Resizable:
        return gtk_window_get_resizable(w.window);
      case WindowFlag::AlwaysOnTop:
        return w.always_on_top;
      case WindowFlag::Closable:
        return gtk_window_get_deletable(w.window);
      case WindowFlag::Maximizable:
        // Both must hold: a window marked maximizable but currently not resizable answers false.
        return w.maximizable && gtk_window_get_resizable(w.window);
      case WindowFlag::Minimizable:
        return w.minimizable;
    }
    // Reached only by a value that has no case above.
    return false;
  });
}

// Whole numbers only, such as 1.0 or 2.0, because GTK 3 reports an integer scale.
Result<double> window_scale_factor(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) { return static_cast<double>(scale_of(w)); });
}

Result<std::optional<Monitor>> window_current_monitor(AppCore& core, const std::string& label) {
  return with_window(core, label, [](WindowEntry& w) {
    auto monitor = monitor_of(w.window);
    // A window not mapped yet has no monitor of its own; it opens on the primary one.
    return monitor ? monitor : primary_monitor();
  });
}

Result<void> window_open_devtools(AppCore& core, const std::string& label) {
  // Checked before any lookup, so other builds give this answer even for an unknown label.
  if (!kDevtoolsBuild)
    return fail(std::string(kNoDevtools));
  WebviewEntry* view = core.find_webview(label);
  // The label must name both a web view and a window; a web view label that is no window's is
  // refused too.
  if (view == nullptr || core.find_window(label) == nullptr)
    return fail(fmt::format("window `{}` not found", label));
  // The setting belongs to this view, so a development build alone does not open the inspector.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view->view))) {
    return fail(fmt::format("developer tools are not enabled for window `{}`", label));
  }
  webkit_web_inspector_show(webkit_web_view_get_inspector(view->view));
  return ok();
}

// The handle is the GtkWindow pointer, not an X11 window id. No reference is taken, so it is valid
// only while the widget lives.
Result<std::uintptr_t> window_native_handle(AppCore& core, const std::string& label) {
  return with_window(core, label,
                     [](WindowEntry& w) { return reinterpret_cast<std::uintptr_t>(w.window); });
}

}  // namespace lumo::framework::gtk

namespace lumo::framework::gtk {

// Each call adds an accelerator group of its own to the window, so earlier accelerators stay in
// place.
Result<void> window_add_accelerator(AppCore& core, const std::string& label,
                                    const std::string& accelerator, std::function<void()> action) {
  auto entry = find(core, label);
  if (!entry)
    return fail(entry.error());
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
  // gtk_accelerator_parse() reports a text it cannot read by setting the key to 0.
  if (key == 0)
    return fail(fmt::format("invalid accelerator `{}`", accelerator));
  GtkAccelGroup* group = gtk_accel_group_new();
  using Action = std::function<void()>;
  // The action moves to the heap because it must outlive this call. The closure owns it, and the
  // last callback deletes it when the closure is finalized.
  GClosure* closure = g_cclosure_new(
      G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) -> gboolean {
        (*static_cast<Action*>(data))();
        // Marks the key press as handled.
        return TRUE;
      }),
      new Action(std::move(action)),
      [](gpointer data, GClosure*) { delete static_cast<Action*>(data); });
  gtk_accel_group_connect(group, key, modifiers, GTK_ACCEL_VISIBLE, closure);
  gtk_window_add_accel_group((*entry)->window, group);
  // The window holds its own reference to the group by now, so dropping ours leaves the group
  // alive as long as the window needs it.
  g_object_unref(group);
  return ok();
}

// For example, a view at 200,50 of 780x650 in an area of 1000x700 gives top 50, right 20, bottom 0
// and left 200. A view reaching past an edge gives 0 there, not a negative inset.
ContentInset content_inset_of(int width, int height, GdkRectangle view) {
  const auto at_least_0 = [](int value) { return static_cast<double>(std::max(0, value)); };
  return {.top = at_least_0(view.y),
          .right = at_least_0(width - view.x - view.width),
          .bottom = at_least_0(height - view.y - view.height),
          .left = at_least_0(view.x)};
}

Result<ContentInset> window_content_inset(AppCore& core, const std::string& label) {
  auto entry = find(core, label);
  if (!entry)
    return fail(entry.error());
  WebviewEntry* page = core.find_webview(label);
  if (page == nullptr || (*entry)->overlay == nullptr)
    return fail(fmt::format("window `{}` has no content view", label));
  GtkAllocation area{};
  gtk_widget_get_allocation((*entry)->overlay, &area);
  GtkAllocation view{};
  // Only the size is used from this allocation. Its origin need not be relative to the overlay, so
  // the position comes from translating the view's 0,0 below.
  gtk_widget_get_allocation(GTK_WIDGET(page->view), &view);
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(page->view), (*entry)->overlay, 0, 0, &x, &y)) {
    // Not realized yet: the web view fills its content area.
    return ContentInset{};
  }
  return content_inset_of(area.width, area.height, GdkRectangle{x, y, view.width, view.height});
}

}  // namespace lumo::framework::gtk
