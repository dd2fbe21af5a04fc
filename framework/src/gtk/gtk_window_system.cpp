/*
 * Implements the WindowSystem interface by passing calls on to the GTK functions that take the
 * core and a window label. It keeps no window state of its own: what exists is read from the
 * core's tables on each call. Errors come back unchanged in the Result of the function called.
 */
#include "gtk/gtk_window_system.h"

#include "gtk/geometry_waits.h"
#include "gtk/monitors.h"
#include "gtk/native_window.h"
#include "gtk/window_ops.h"

namespace lumo::framework::gtk {
namespace {

// Adds no locking and no switch of thread. GTK is not thread-safe, so calls that reach it belong
// on the main thread.
class GtkWindowSystem final : public WindowSystem {
 public:
  explicit GtkWindowSystem(AppCore& core) : m_core(core) {}

  // A window leaves the table before its Destroyed event is dispatched, so a listener of that
  // event already gets false here, unless a new window has taken the label.
  bool has_window(const std::string& label) override {
    return m_core.find_window(label) != nullptr;
  }
  // Returns copies, so the caller may create or destroy windows while going through the list.
  std::vector<std::string> window_labels() override {
    std::vector<std::string> out;
    for (const auto& [label, entry] : m_core.windows)
      out.push_back(label);
    return out;
  }
  // The gtk:: is needed: inside the class the bare name finds this member, which hides the free
  // function.
  Result<void> create_window(const WindowConfig& config) override {
    return gtk::create_window(m_core, config);
  }

  Result<void> show(const std::string& label) override { return window_show(m_core, label); }
  Result<void> hide(const std::string& label) override { return window_hide(m_core, label); }
  Result<void> close(const std::string& label) override { return window_close(m_core, label); }
  Result<void> destroy(const std::string& label) override { return window_destroy(m_core, label); }
  Result<void> minimize(const std::string& label) override {
    return window_minimize(m_core, label);
  }
  Result<void> unminimize(const std::string& label) override {
    return window_unminimize(m_core, label);
  }
  Result<void> maximize(const std::string& label) override {
    return window_maximize(m_core, label);
  }
  Result<void> unmaximize(const std::string& label) override {
    return window_unmaximize(m_core, label);
  }
  Result<void> center(const std::string& label) override { return window_center(m_core, label); }
  Result<void> set_title(const std::string& label, const std::string& title) override {
    return window_set_title(m_core, label, title);
  }
  Result<std::string> title(const std::string& label) override {
    return window_title(m_core, label);
  }
  Result<void> set_resizable(const std::string& label, bool resizable) override {
    return window_set_resizable(m_core, label, resizable);
  }
  Result<void> set_always_on_top(const std::string& label, bool on_top) override {
    return window_set_always_on_top(m_core, label, on_top);
  }
  Result<void> set_focus(const std::string& label) override {
    return window_set_focus(m_core, label);
  }
  Result<void> set_skip_taskbar(const std::string& label, bool skip) override {
    return window_set_skip_taskbar(m_core, label, skip);
  }
  Result<bool> is_skip_taskbar(const std::string& label) override {
    return window_is_skip_taskbar(m_core, label);
  }
  Result<void> start_dragging(const std::string& label) override {
    return window_start_dragging(m_core, label);
  }

  Result<bool> flag(const std::string& label, WindowFlag flag) override {
    return window_flag(m_core, label, flag);
  }

  // Limits and set_size take logical sizes, while positions, outer bounds and the sizes read back
  // are physical. At scale factor 2, a logical 400 by 300 is 800 by 600 physical pixels, so a size
  // from outer_size needs converting before it goes to set_size.
  Result<void> set_min_size(const std::string& label, std::optional<LogicalSize> size) override {
    return window_set_min_size(m_core, label, size);
  }
  Result<void> set_max_size(const std::string& label, std::optional<LogicalSize> size) override {
    return window_set_max_size(m_core, label, size);
  }
  Result<void> set_size(const std::string& label, LogicalSize size) override {
    return window_set_size(m_core, label, size);
  }
  Result<void> set_position(const std::string& label, PhysicalPosition position) override {
    return window_set_position(m_core, label, position);
  }
  // On X11 this is a request to the window manager. A caller that needs the result waits for it
  // with when_outer_geometry, which takes the same physical units.
  Result<void> set_outer_bounds(const std::string& label, PhysicalPosition position,
                                PhysicalSize size) override {
    return window_set_outer_bounds(m_core, label, position, size);
  }

  Result<PhysicalPosition> outer_position(const std::string& label) override {
    return window_outer_position(m_core, label);
  }
  Result<PhysicalPosition> inner_position(const std::string& label) override {
    return window_inner_position(m_core, label);
  }
  Result<PhysicalSize> outer_size(const std::string& label) override {
    return window_outer_size(m_core, label);
  }
  Result<PhysicalSize> inner_size(const std::string& label) override {
    return window_inner_size(m_core, label);
  }
  Result<double> scale_factor(const std::string& label) override {
    return window_scale_factor(m_core, label);
  }
  // Two layers of absence: the Result carries a failed call, the optional inside it a call that
  // worked but found no monitor.
  Result<std::optional<Monitor>> current_monitor(const std::string& label) override {
    return window_current_monitor(m_core, label);
  }
  // Without gtk:: this would call itself without end. An unknown primary monitor is a success
  // holding an empty optional, not an error.
  Result<std::optional<Monitor>> primary_monitor() override { return gtk::primary_monitor(); }
  Result<std::vector<Monitor>> available_monitors() override { return gtk::available_monitors(); }

  Result<void> open_devtools(const std::string& label) override {
    return window_open_devtools(m_core, label);
  }
  Result<void> add_accelerator(const std::string& label, const std::string& accelerator,
                               std::function<void()> action) override {
    return window_add_accelerator(m_core, label, accelerator, std::move(action));
  }
  Result<ContentInset> content_inset(const std::string& label) override {
    return window_content_inset(m_core, label);
  }
  Result<std::uintptr_t> native_handle(const std::string& label) override {
    return window_native_handle(m_core, label);
  }

  // The callback may run before this returns, when the geometry is already there or the window is
  // gone. A caller must have its own state ready first.
  void when_outer_geometry(const std::string& label, PhysicalPosition position,
                           std::optional<PhysicalSize> size, std::chrono::milliseconds limit,
                           std::function<void()> then) override {
    gtk::when_outer_geometry(m_core, label, position, size, limit, std::move(then));
  }

 private:
  // A plain reference, since the core owns this object: a shared pointer back to it would be a
  // cycle that keeps both alive.
  AppCore& m_core;
};

}  // namespace

// The class is local to this source, so callers depend on the WindowSystem interface alone.
std::shared_ptr<WindowSystem> make_gtk_window_system(AppCore& core) {
  return std::make_shared<GtkWindowSystem>(core);
}

}  // namespace lumo::framework::gtk
