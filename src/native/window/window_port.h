// What the window code needs of the windowing framework, as two small interfaces.
//
// The operations of this folder (visibility, unread projection, size and work area, widget
// placement, diagnostics) are written against these ports only, so they run the same against the
// GTK framework (framework_window_port.h) and against an in-memory window in the tests. Every
// request can fail with the framework's text; queries are answered by the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "lumo/json.h"

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"
#include "native/window/window_state.h"

namespace lumo::native::window {

using Json = lumo::Json;
using framework::LogicalSize;
using framework::Monitor;
using framework::PhysicalPosition;
using framework::PhysicalSize;

// One window, by label.
class WindowPort {
 public:
  virtual ~WindowPort() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;
  // What the window code remembers for the application this window belongs to.
  [[nodiscard]] virtual WindowState& state() = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> set_skip_taskbar(bool skip) = 0;
  virtual Result<void> start_dragging() = 0;

  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<bool> is_focused() = 0;

  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;

  virtual Result<void> set_min_inner_size(LogicalSize size) = 0;
  virtual Result<void> set_inner_size(LogicalSize size) = 0;
  virtual Result<void> set_inner_size_physical(PhysicalSize size) = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;

  // X11 geometry is asynchronous: a move or resize is only a request to the window manager.
  // Runs `then` once the window reports the given outer position and, when given, outer size,
  // so that the reads that follow see the new geometry; or once a bounded wait has passed (a
  // window manager that placed the window elsewhere leaves the reads with what it chose). No
  // thread waits meanwhile. `then` runs exactly once, off the main thread's event handling.
  virtual void when_outer_geometry(PhysicalPosition position, std::optional<PhysicalSize> size,
                                   std::function<void()> then) = 0;
};

// The end of an operation that may wait for the window manager: called exactly once.
using Done = std::function<void(Result<void>)>;

// Why building a window from its configuration entry failed.
struct BuildWindowError {
  enum class Kind { ConfigNotFound, BuildFailed } kind = Kind::BuildFailed;
  std::string message;  // the framework's text for BuildFailed
};

// The application: window lookup and creation, events, dock presence, badge, paths.
class AppPort {
 public:
  virtual ~AppPort() = default;

  // What the window code remembers for this application.
  [[nodiscard]] virtual WindowState& state() = 0;

  // The window with this label, or null; never creates one.
  virtual std::shared_ptr<WindowPort> find_window(const std::string& label) = 0;
  // Builds the window and its web view from the first configuration entry with this label.
  virtual Result<void, BuildWindowError> build_window_from_config(const std::string& label,
                                                                  bool accept_first_mouse) = 0;

  // To every window.
  virtual Result<void> emit(const std::string& event, const Json& payload) = 0;
  // To the windows with this label.
  virtual Result<void> emit_to(const std::string& label, const std::string& event,
                               const Json& payload) = 0;

  // The application's presence in the task bar / dock: false takes every window of the
  // application out of it, true puts back what was there before.
  virtual Result<void> set_app_taskbar_visible(bool visible) = 0;
  // The launcher badge, requested through `target_label`'s window; none clears it.
  virtual Result<void> set_badge_count(const std::string& target_label,
                                       std::optional<std::uint32_t> count) = 0;

  // The per-application config directory.
  virtual Result<std::filesystem::path> config_dir() = 0;

  // Runs `then` once `delay` has passed, holding no thread meanwhile (the pause between two
  // attempts of a retry loop).
  virtual void after(std::chrono::milliseconds delay, std::function<void()> then) = 0;
};

}  // namespace lumo::native::window
