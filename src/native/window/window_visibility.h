// Which of the main window and the widget is on screen, and the main window's task-bar
// presence.
//
// Every operation runs its steps in a fixed order and stops at the first failing window
// request with its text; nothing done before is undone. Unminimize, focus and the emission of
// "main-window-taskbar-hidden-changed" never fail an operation.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "native/window/window_lookup.h"
#include "native/window/window_port.h"

namespace lumo::native::window {

inline constexpr std::string_view kTaskbarHiddenChangedEvent = "main-window-taskbar-hidden-changed";

Result<void> sync_widget_visibility_for_main_window_state(AppPort& app);
Result<void> hide_widget_window_internal(AppPort& app);
Result<void> show_widget_window_internal(AppPort& app);
void emit_main_window_taskbar_hidden_changed(AppPort& app, bool hidden);

// The bodies of the commands and of the tray, shortcut and start-up callers.
Result<void> hide_to_widget(AppPort& app);
// Closing the main window: hides it to the widget and leaves the user's widget choice alone.
Result<void> hide_main_window_respecting_widget_preference(AppPort& app);
// These two fit the main window into the work area and may wait for the window manager: `done`
// runs once they end (on the calling thread when nothing waited); `app` stays alive until then.
void show_main_window(AppPort& app, Done done);
void toggle_main_window(AppPort& app, Done done);
Result<void> show_widget_window(AppPort& app);
Result<void> hide_widget_window(AppPort& app);
Result<void> set_widget_session_enabled(AppPort& app, bool enabled);
// {"hidden": true} while the main window is not visible.
Result<Json> get_main_window_taskbar_hidden_state(AppPort& app);

}  // namespace lumo::native::window
