#include "gtk/gtk_window_system.h"

#include "gtk/geometry_waits.h"
#include "gtk/monitors.h"
#include "gtk/window_ops.h"

namespace lumo::framework::gtk {
namespace {

class GtkWindowSystem final : public WindowSystem {
 public:
  explicit GtkWindowSystem(AppCore& core) : m_core(core) {}

  bool has_window(const std::string& label) override {
    return m_core.find_window(label) != nullptr;
  }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> out;
    for (const auto& [label, entry] : m_core.windows)
      out.push_back(label);
    return out;
  }

  Result<void> show(const std::string& label) override { return window_show(m_core, label); }
  Result<void> hide(const std::string& label) override { return window_hide(m_core, label); }
  Result<void> unminimize(const std::string& label) override {
    return window_unminimize(m_core, label);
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

  Result<bool> is_visible(const std::string& label) override {
    return window_flag(m_core, label, WindowFlag::Visible);
  }
  Result<bool> is_minimized(const std::string& label) override {
    return window_flag(m_core, label, WindowFlag::Minimized);
  }
  Result<bool> is_maximized(const std::string& label) override {
    return window_flag(m_core, label, WindowFlag::Maximized);
  }
  Result<bool> is_fullscreen(const std::string& label) override {
    return window_flag(m_core, label, WindowFlag::Fullscreen);
  }
  Result<bool> is_focused(const std::string& label) override {
    return window_flag(m_core, label, WindowFlag::Focused);
  }

  Result<void> set_min_size(const std::string& label, std::optional<LogicalSize> size) override {
    return window_set_min_size(m_core, label, size);
  }
  Result<void> set_size(const std::string& label, LogicalSize size) override {
    return window_set_size(m_core, label, size);
  }
  Result<void> set_position(const std::string& label, PhysicalPosition position) override {
    return window_set_position(m_core, label, position);
  }

  Result<PhysicalPosition> outer_position(const std::string& label) override {
    return window_outer_position(m_core, label);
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
  Result<std::optional<Monitor>> current_monitor(const std::string& label) override {
    return window_current_monitor(m_core, label);
  }
  Result<std::optional<Monitor>> primary_monitor() override { return gtk::primary_monitor(); }

  void when_outer_geometry(const std::string& label, PhysicalPosition position,
                           std::optional<PhysicalSize> size, std::chrono::milliseconds limit,
                           std::function<void()> then) override {
    gtk::when_outer_geometry(m_core, label, position, size, limit, std::move(then));
  }

 private:
  AppCore& m_core;
};

}  // namespace

std::shared_ptr<WindowSystem> make_gtk_window_system(AppCore& core) {
  return std::make_shared<GtkWindowSystem>(core);
}

}  // namespace lumo::framework::gtk
