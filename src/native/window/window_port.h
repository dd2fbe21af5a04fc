// What the window code needs of the application beside its windows, as one small interface.
//
// The operations of this folder (visibility, unread projection, size and work area, widget
// placement, diagnostics) work on framework windows (framework::Window, whichever window system
// is behind them: GTK, or windows in memory in the tests) and reach the rest of the application
// (window lookup and creation, events, dock presence, badge, paths, pauses) through this port,
// which the application fills with its handle (framework_window_port.h) and the tests with a
// journal of their own. Every request can fail with the framework's text.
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
using framework::Window;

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

  // The window with this label, or none; never creates one.
  virtual std::optional<framework::Window> find_window(const std::string& label) = 0;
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
