// Showing and hiding the main window on behalf of start-up's handlers.
#pragma once

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::app_lib {

// Unminimizes, shows and focuses "main".
Result<void> show_main_window(const framework::AppHandle& app);

// Hides "main" instead of closing it; the process keeps running.
Result<void> hide_main_window_on_close(const framework::AppHandle& app);

}  // namespace lumo::app_lib
