#include "native/window/framework_window.h"

#include <chrono>

namespace lumo::native::window {
namespace {

using framework::AppHandle;
using framework::Window;

// How long an operation waits for the window manager to carry out a move or resize.
constexpr std::chrono::milliseconds kGeometryLimit{500};

class FrameworkWindowPort final : public WindowPort {
 public:
  FrameworkWindowPort(const AppHandle& app, std::shared_ptr<WindowState> state, Window window)
      : m_app(app.downgrade()), m_state(std::move(state)), m_window(std::move(window)) {}

  [[nodiscard]] const std::string& label() const override { return m_window.label(); }
  [[nodiscard]] WindowState& state() override { return *m_state; }

  Result<void> show() override { return m_window.show(); }
  Result<void> hide() override { return m_window.hide(); }
  Result<void> unminimize() override { return m_window.unminimize(); }
  Result<void> set_focus() override { return m_window.set_focus(); }
  Result<void> set_skip_taskbar(bool skip) override { return m_window.set_skip_taskbar(skip); }
  Result<void> start_dragging() override { return m_window.start_dragging(); }

  Result<bool> is_visible() override { return m_window.is_visible(); }
  Result<bool> is_minimized() override { return m_window.is_minimized(); }
  Result<bool> is_maximized() override { return m_window.is_maximized(); }
  Result<bool> is_fullscreen() override { return m_window.is_fullscreen(); }
  Result<bool> is_focused() override { return m_window.is_focused(); }

  Result<PhysicalPosition> outer_position() override { return m_window.outer_position(); }
  Result<PhysicalSize> outer_size() override { return m_window.outer_size(); }
  Result<PhysicalSize> inner_size() override { return m_window.inner_size(); }
  Result<double> scale_factor() override { return m_window.scale_factor(); }
  Result<std::optional<Monitor>> current_monitor() override { return m_window.current_monitor(); }
  Result<std::optional<Monitor>> primary_monitor() override { return m_window.primary_monitor(); }

  Result<void> set_min_inner_size(LogicalSize size) override { return m_window.set_min_size(size); }
  Result<void> set_inner_size(LogicalSize size) override { return m_window.set_size(size); }
  Result<void> set_inner_size_physical(PhysicalSize size) override {
    auto scale = m_window.scale_factor();
    if (!scale)
      return fail(scale.error());
    return m_window.set_size({size.width / *scale, size.height / *scale});
  }
  Result<void> set_outer_position(PhysicalPosition position) override {
    return m_window.set_position(position);
  }

  // The wait ends on the main thread; the operation goes on on a worker, as it started.
  void when_outer_geometry(PhysicalPosition position, std::optional<PhysicalSize> size,
                           std::function<void()> then) override {
    m_window.when_outer_geometry(position, size, kGeometryLimit,
                                 [app = m_app, then = std::move(then)]() mutable {
                                   auto alive = app.upgrade();
                                   if (!alive) {
                                     then();
                                     return;
                                   }
                                   alive->spawn(std::move(then));
                                 });
  }

 private:
  framework::WeakAppHandle m_app;
  std::shared_ptr<WindowState> m_state;
  Window m_window;
};

}  // namespace

std::shared_ptr<WindowPort> make_framework_window_port(const AppHandle& app,
                                                       std::shared_ptr<WindowState> state,
                                                       Window window) {
  return std::make_shared<FrameworkWindowPort>(app, std::move(state), std::move(window));
}

std::shared_ptr<WindowPort> make_framework_window_port(const AppHandle& app, Window window) {
  return make_framework_window_port(app, app.manage<WindowState>(), std::move(window));
}

}  // namespace lumo::native::window
