// The window operations behind Window and AppHandle's window lookup, as one interface: the
// framework's GTK backend carries them to real top-level windows, and an in-memory backend
// (memory_window_system.h) keeps windows with a fake window manager for tests. Every call is
// made on the main thread; each fails with a text when the window does not exist.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/framework/context.h"
#include "lumo/result.h"

namespace lumo::framework {

// What a window says of itself ("is_*" page commands).
enum class WindowFlag {
  Visible,
  Minimized,
  Maximized,
  Fullscreen,
  Focused,
  Decorated,
  Resizable,
  AlwaysOnTop,
  Closable,
  Maximizable,
  Minimizable
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  [[nodiscard]] virtual bool has_window(const std::string& label) = 0;
  [[nodiscard]] virtual std::vector<std::string> window_labels() = 0;
  // Builds a window (and its web view) from its configuration; fails when the label is taken.
  virtual Result<void> create_window(const WindowConfig& config) = 0;

  virtual Result<void> show(const std::string& label) = 0;
  virtual Result<void> hide(const std::string& label) = 0;
  // The close-requested event, then, unless a handler prevents it, the window's end.
  virtual Result<void> close(const std::string& label) = 0;
  // The window's end, without asking.
  virtual Result<void> destroy(const std::string& label) = 0;
  virtual Result<void> minimize(const std::string& label) = 0;
  virtual Result<void> unminimize(const std::string& label) = 0;
  virtual Result<void> maximize(const std::string& label) = 0;
  virtual Result<void> unmaximize(const std::string& label) = 0;
  // Moves the window to the middle of its monitor's work area.
  virtual Result<void> center(const std::string& label) = 0;
  virtual Result<void> set_title(const std::string& label, const std::string& title) = 0;
  virtual Result<std::string> title(const std::string& label) = 0;
  virtual Result<void> set_resizable(const std::string& label, bool resizable) = 0;
  virtual Result<void> set_always_on_top(const std::string& label, bool on_top) = 0;
  virtual Result<void> set_focus(const std::string& label) = 0;
  virtual Result<void> set_skip_taskbar(const std::string& label, bool skip) = 0;
  virtual Result<bool> is_skip_taskbar(const std::string& label) = 0;
  virtual Result<void> start_dragging(const std::string& label) = 0;

  virtual Result<bool> flag(const std::string& label, WindowFlag flag) = 0;

  // The minimum and maximum inner size (logical); none lifts it, and each keeps the other.
  virtual Result<void> set_min_size(const std::string& label, std::optional<LogicalSize> size) = 0;
  virtual Result<void> set_max_size(const std::string& label, std::optional<LogicalSize> size) = 0;
  // The inner size (logical) and the outer position (physical): requests to the window manager.
  virtual Result<void> set_size(const std::string& label, LogicalSize size) = 0;
  virtual Result<void> set_position(const std::string& label, PhysicalPosition position) = 0;
  // The outer position and outer size (physical) in one request.
  virtual Result<void> set_outer_bounds(const std::string& label, PhysicalPosition position,
                                        PhysicalSize size) = 0;

  virtual Result<PhysicalPosition> outer_position(const std::string& label) = 0;
  virtual Result<PhysicalPosition> inner_position(const std::string& label) = 0;
  virtual Result<PhysicalSize> outer_size(const std::string& label) = 0;
  virtual Result<PhysicalSize> inner_size(const std::string& label) = 0;
  virtual Result<double> scale_factor(const std::string& label) = 0;
  virtual Result<std::optional<Monitor>> current_monitor(const std::string& label) = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;

  // See Window: developer tools, key combinations, the web view's inset, the toolkit window.
  virtual Result<void> open_devtools(const std::string& label) = 0;
  virtual Result<void> add_accelerator(const std::string& label, const std::string& accelerator,
                                       std::function<void()> action) = 0;
  virtual Result<ContentInset> content_inset(const std::string& label) = 0;
  virtual Result<std::uintptr_t> native_handle(const std::string& label) = 0;

  // See Window::when_outer_geometry: `then` runs exactly once, on the main thread.
  virtual void when_outer_geometry(const std::string& label, PhysicalPosition position,
                                   std::optional<PhysicalSize> size,
                                   std::chrono::milliseconds limit, std::function<void()> then) = 0;
};

}  // namespace lumo::framework
