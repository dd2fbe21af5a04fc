/*
 * Forwards showing and hiding of the main window to the native window port and hands its result
 * back unchanged.
 */
#include "lib/main_window_actions.h"

#include "native/window/framework_window_port.h"

namespace lumo::app_lib {

Result<void> show_main_window(const framework::AppHandle& app) {
  return native::window::show_main_window(app);
}

Result<void> hide_main_window_on_close(const framework::AppHandle& app) {
  return native::window::hide_main_window_respecting_widget_preference(app);
}

}  // namespace lumo::app_lib
