// Showing and hiding the main window on behalf of start-up's handlers.
#pragma once

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::app_lib {

// Shows "main" again: minimum size, task bar and dock, work area, focus; hides the widget.
Result<void> show_main_window(const framework::AppHandle& app);

// Hides "main" to the widget instead of closing it, the user's widget choice left as it is;
// the process keeps running.
Result<void> hide_main_window_on_close(const framework::AppHandle& app);

}  // namespace lumo::app_lib
