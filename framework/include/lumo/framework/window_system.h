// The window operations behind Window and AppHandle's window lookup, as one interface: the
// framework's GTK backend carries them to real top-level windows, and an in-memory backend
// (memory_window_system.h) keeps windows with a fake window manager for tests. Every call is
// made on the main thread; each fails with a text when the window does not exist.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::framework {

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  [[nodiscard]] virtual bool has_window(const std::string& label) = 0;
  [[nodiscard]] virtual std::vector<std::string> window_labels() = 0;

  virtual Result<void> show(const std::string& label) = 0;
  virtual Result<void> hide(const std::string& label) = 0;
  virtual Result<void> unminimize(const std::string& label) = 0;
  virtual Result<void> set_focus(const std::string& label) = 0;
  virtual Result<void> set_skip_taskbar(const std::string& label, bool skip) = 0;
  virtual Result<bool> is_skip_taskbar(const std::string& label) = 0;
  virtual Result<void> start_dragging(const std::string& label) = 0;

  virtual Result<bool> is_visible(const std::string& label) = 0;
  virtual Result<bool> is_minimized(const std::string& label) = 0;
  virtual Result<bool> is_maximized(const std::string& label) = 0;
  virtual Result<bool> is_fullscreen(const std::string& label) = 0;
  virtual Result<bool> is_focused(const std::string& label) = 0;

  // The minimum inner size (logical); none lifts it.
  virtual Result<void> set_min_size(const std::string& label, std::optional<LogicalSize> size) = 0;
  // The inner size (logical) and the outer position (physical): requests to the window manager.
  virtual Result<void> set_size(const std::string& label, LogicalSize size) = 0;
  virtual Result<void> set_position(const std::string& label, PhysicalPosition position) = 0;

  virtual Result<PhysicalPosition> outer_position(const std::string& label) = 0;
  virtual Result<PhysicalSize> outer_size(const std::string& label) = 0;
  virtual Result<PhysicalSize> inner_size(const std::string& label) = 0;
  virtual Result<double> scale_factor(const std::string& label) = 0;
  virtual Result<std::optional<Monitor>> current_monitor(const std::string& label) = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;

  // See Window::when_outer_geometry: `then` runs exactly once, on the main thread.
  virtual void when_outer_geometry(const std::string& label, PhysicalPosition position,
                                   std::optional<PhysicalSize> size,
                                   std::chrono::milliseconds limit, std::function<void()> then) = 0;
};

}  // namespace lumo::framework
