#include "lumo/framework/app_handle.h"

#include "app_core.h"
#include "gtk/monitors.h"
#include "gtk/window_ops.h"

namespace lumo::framework {

Window::Window(std::shared_ptr<AppCore> core, std::string label)
    : m_core(std::move(core)), m_label(std::move(label)) {}

Result<void> Window::show() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_show(*core, label); });
}

Result<void> Window::hide() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_hide(*core, label); });
}

Result<void> Window::close() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_close(*core, label); });
}

Result<void> Window::unminimize() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_unminimize(*core, label); });
}

Result<void> Window::set_focus() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_set_focus(*core, label); });
}

Result<void> Window::set_skip_taskbar(bool skip) const {
  return m_core->on_main([core = m_core, label = m_label, skip]() {
    return gtk::window_set_skip_taskbar(*core, label, skip);
  });
}

Result<bool> Window::is_skip_taskbar() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_is_skip_taskbar(*core, label); });
}

Result<void> Window::set_always_on_top(bool on_top) const {
  return m_core->on_main([core = m_core, label = m_label, on_top]() {
    return gtk::window_set_always_on_top(*core, label, on_top);
  });
}

Result<void> Window::set_min_size(std::optional<LogicalSize> size) const {
  return m_core->on_main([core = m_core, label = m_label, size]() {
    return gtk::window_set_min_size(*core, label, size);
  });
}

Result<void> Window::set_max_size(std::optional<LogicalSize> size) const {
  return m_core->on_main([core = m_core, label = m_label, size]() {
    return gtk::window_set_max_size(*core, label, size);
  });
}

Result<void> Window::add_accelerator(const std::string& accelerator,
                                     std::function<void()> action) const {
  return m_core->on_main(
      [core = m_core, label = m_label, accelerator, action = std::move(action)]() mutable {
        return gtk::window_add_accelerator(*core, label, accelerator, std::move(action));
      });
}

Result<ContentInset> Window::content_inset() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_content_inset(*core, label); });
}

Result<void> Window::set_size(LogicalSize size) const {
  return m_core->on_main([core = m_core, label = m_label, size]() {
    return gtk::window_set_size(*core, label, size);
  });
}

Result<void> Window::set_position(PhysicalPosition position) const {
  return m_core->on_main([core = m_core, label = m_label, position]() {
    return gtk::window_set_position(*core, label, position);
  });
}

Result<void> Window::set_outer_bounds(PhysicalPosition position, PhysicalSize size) const {
  return m_core->on_main([core = m_core, label = m_label, position, size]() {
    return gtk::window_set_outer_bounds(*core, label, position, size);
  });
}

Result<void> Window::start_dragging() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_start_dragging(*core, label); });
}

Result<PhysicalPosition> Window::outer_position() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_outer_position(*core, label); });
}

Result<PhysicalPosition> Window::inner_position() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_inner_position(*core, label); });
}

Result<PhysicalSize> Window::outer_size() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_outer_size(*core, label); });
}

Result<PhysicalSize> Window::inner_size() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_inner_size(*core, label); });
}

Result<bool> Window::is_visible() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return gtk::window_flag(*core, label, gtk::WindowFlag::Visible);
  });
}

Result<bool> Window::is_minimized() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return gtk::window_flag(*core, label, gtk::WindowFlag::Minimized);
  });
}

Result<bool> Window::is_maximized() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return gtk::window_flag(*core, label, gtk::WindowFlag::Maximized);
  });
}

Result<bool> Window::is_fullscreen() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return gtk::window_flag(*core, label, gtk::WindowFlag::Fullscreen);
  });
}

Result<bool> Window::is_focused() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return gtk::window_flag(*core, label, gtk::WindowFlag::Focused);
  });
}

Result<double> Window::scale_factor() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_scale_factor(*core, label); });
}

Result<std::optional<Monitor>> Window::current_monitor() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_current_monitor(*core, label); });
}

Result<void> Window::open_devtools() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_open_devtools(*core, label); });
}

Result<std::uintptr_t> Window::native_handle() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return gtk::window_native_handle(*core, label); });
}

Result<std::optional<Monitor>> Window::primary_monitor() const {
  return m_core->on_main([]() -> Result<std::optional<Monitor>> { return gtk::primary_monitor(); });
}

Result<std::vector<Monitor>> Window::available_monitors() const {
  return m_core->on_main(
      []() -> Result<std::vector<Monitor>> { return gtk::available_monitors(); });
}

Result<void> Window::emit(const std::string& event, const Json& payload) const {
  return m_core->emit(m_label, event, payload);
}

}  // namespace lumo::framework
