// The window ports filled by the GTK framework, and the entry points the application core calls
// with its AppHandle (start-up, window events, tray, shortcut, notification clicks).
#pragma once

#include <memory>
#include <string_view>

#include "lumo/framework/app_handle.h"
#include "native/window/framework_window.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_port.h"

namespace lumo::native::window {

[[nodiscard]] std::unique_ptr<AppPort> make_framework_app_port(const framework::AppHandle& app);

// The window code's state of this application (made on first use).
[[nodiscard]] WindowState& window_state(const framework::AppHandle& app);

// Each of these builds the framework's port and runs the operation of the same name. Those with
// a `done` may wait for the window manager; it runs once they end (when given), and the port
// lives until then.
void show_main_window(const framework::AppHandle& app, Done done = nullptr);
Result<void> hide_to_widget(const framework::AppHandle& app);
void toggle_main_window(const framework::AppHandle& app, Done done = nullptr);
Result<void> show_widget_window(const framework::AppHandle& app);
Result<void> hide_widget_window(const framework::AppHandle& app);
Result<void> hide_main_window_respecting_widget_preference(const framework::AppHandle& app);
Result<void> sync_widget_visibility_for_main_window_state(const framework::AppHandle& app);
Result<void> sync_existing_main_window_min_size(const framework::AppHandle& app);
Result<void> update_unread_count(const framework::AppHandle& app, std::uint32_t count);
// On "main" when it exists (not re-created); done at once without it.
void fit_main_window_to_work_area(const framework::AppHandle& app, Done done = nullptr);
void repair_main_window_after_restore(const framework::AppHandle& app, Done done = nullptr);

}  // namespace lumo::native::window
