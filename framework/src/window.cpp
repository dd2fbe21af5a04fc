/*
 * Gives callers a handle to one window that holds nothing but a shared pointer to the application
 * core and the window's label. Window operations are wrapped in a closure and handed to the core's
 * on_main, whose Result goes straight back to the caller; inside the closure the window system
 * finds the window by its label. No window state is cached here, so each query asks the window
 * system again. Event emission goes to the core directly, and the geometry wait is posted with a
 * callback in place of a Result.
 */
#include "lumo/framework/app_handle.h"

#include "app_core.h"

namespace lumo::framework {

// The core must not be null, because the methods dereference it without a check. The label is not
// looked up here, so a handle can be built for a label that names no window.
Window::Window(std::shared_ptr<AppCore> core, std::string label)
    : m_core(std::move(core)), m_label(std::move(label)) {}

AppHandle Window::app() const {
  return AppHandle(m_core);
}

Result<void> Window::show() const {
  // The closure owns a copy of the label and a share of the core instead of capturing this, so it
  // does not depend on the Window object still existing when it runs.
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->show(label); });
}

Result<void> Window::hide() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->hide(label); });
}

Result<void> Window::close() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->close(label); });
}

Result<void> Window::unminimize() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->unminimize(label); });
}

Result<void> Window::set_focus() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->set_focus(label); });
}

Result<void> Window::set_skip_taskbar(bool skip) const {
  return m_core->on_main([core = m_core, label = m_label, skip]() {
    return core->window_system->set_skip_taskbar(label, skip);
  });
}

Result<bool> Window::is_skip_taskbar() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->is_skip_taskbar(label); });
}

Result<void> Window::set_always_on_top(bool on_top) const {
  return m_core->on_main([core = m_core, label = m_label, on_top]() {
    return core->window_system->set_always_on_top(label, on_top);
  });
}

// An empty size is passed on as it is, and no comparison with the maximum size is made here.
Result<void> Window::set_min_size(std::optional<LogicalSize> size) const {
  return m_core->on_main([core = m_core, label = m_label, size]() {
    return core->window_system->set_min_size(label, size);
  });
}

Result<void> Window::set_max_size(std::optional<LogicalSize> size) const {
  return m_core->on_main([core = m_core, label = m_label, size]() {
    return core->window_system->set_max_size(label, size);
  });
}

Result<void> Window::add_accelerator(const std::string& accelerator,
                                     std::function<void()> action) const {
  // The closure is mutable because it moves the action out of its own capture; in a const closure
  // std::move would fall back to a copy. After one run the captured action is spent, so the
  // closure is good for a single call.
  return m_core->on_main(
      [core = m_core, label = m_label, accelerator, action = std::move(action)]() mutable {
        return core->window_system->add_accelerator(label, accelerator, std::move(action));
      });
}

Result<ContentInset> Window::content_inset() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->content_inset(label); });
}

// Takes logical units, while outer_size() and inner_size() report physical ones. At a scale factor
// of 2, a width of 800 here corresponds to 1600 physical pixels, so a size read back cannot simply
// be fed in again.
Result<void> Window::set_size(LogicalSize size) const {
  return m_core->on_main([core = m_core, label = m_label, size]() {
    return core->window_system->set_size(label, size);
  });
}

Result<void> Window::set_position(PhysicalPosition position) const {
  return m_core->on_main([core = m_core, label = m_label, position]() {
    return core->window_system->set_position(label, position);
  });
}

// Position and size travel in one closure and one window system call. Separate set_position() and
// set_size() calls would be two trips through on_main, with a state in between where only one of
// them has been applied.
Result<void> Window::set_outer_bounds(PhysicalPosition position, PhysicalSize size) const {
  return m_core->on_main([core = m_core, label = m_label, position, size]() {
    return core->window_system->set_outer_bounds(label, position, size);
  });
}

Result<void> Window::start_dragging() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->start_dragging(label); });
}

void Window::when_outer_geometry(PhysicalPosition position, std::optional<PhysicalSize> size,
                                 std::chrono::milliseconds limit,
                                 std::function<void()> then) const {
  // When the core is not running, the callback is called at once on the calling thread, before
  // this method returns, and no geometry is checked. Callers must therefore not hold a lock that
  // the callback also takes.
  if (!m_core->running) {
    then();
    return;
  }
  // There is no Result to wait for, so this uses run_or_post_to_main instead of on_main. The
  // callback is moved twice, first into the closure and then into the window system, which is why
  // the closure is mutable.
  runtime::run_or_post_to_main(
      [core = m_core, label = m_label, position, size, limit, then = std::move(then)]() mutable {
        core->window_system->when_outer_geometry(label, position, size, limit, std::move(then));
      });
}

Result<PhysicalPosition> Window::outer_position() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->outer_position(label); });
}

Result<PhysicalPosition> Window::inner_position() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->inner_position(label); });
}

Result<PhysicalSize> Window::outer_size() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->outer_size(label); });
}

Result<PhysicalSize> Window::inner_size() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->inner_size(label); });
}

// The yes-or-no states from here to is_focused() share the window system's flag() query and differ
// only in the WindowFlag they pass, so a further state needs a new flag value and no new window
// system method.
Result<bool> Window::is_visible() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return core->window_system->flag(label, WindowFlag::Visible);
  });
}

Result<bool> Window::is_minimized() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return core->window_system->flag(label, WindowFlag::Minimized);
  });
}

Result<bool> Window::is_maximized() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return core->window_system->flag(label, WindowFlag::Maximized);
  });
}

Result<bool> Window::is_fullscreen() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return core->window_system->flag(label, WindowFlag::Fullscreen);
  });
}

Result<bool> Window::is_focused() const {
  return m_core->on_main([core = m_core, label = m_label]() {
    return core->window_system->flag(label, WindowFlag::Focused);
  });
}

Result<double> Window::scale_factor() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->scale_factor(label); });
}

// Two layers have to be checked: the Result tells whether the query worked, and the optional
// inside it may still be empty on success.
Result<std::optional<Monitor>> Window::current_monitor() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->current_monitor(label); });
}

Result<void> Window::open_devtools() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->open_devtools(label); });
}

// The handle is returned as a plain integer that keeps nothing alive, so the window may already be
// gone by the time the caller uses it.
Result<std::uintptr_t> Window::native_handle() const {
  return m_core->on_main(
      [core = m_core, label = m_label]() { return core->window_system->native_handle(label); });
}

// Only the core is captured, since the answer does not depend on which window asks; the same holds
// for available_monitors().
Result<std::optional<Monitor>> Window::primary_monitor() const {
  return m_core->on_main([core = m_core]() { return core->window_system->primary_monitor(); });
}

Result<std::vector<Monitor>> Window::available_monitors() const {
  return m_core->on_main([core = m_core]() { return core->window_system->available_monitors(); });
}

Result<void> Window::emit(const std::string& event, const Json& payload) const {
  return m_core->emit(m_label, event, payload);
}

}  // namespace lumo::framework
