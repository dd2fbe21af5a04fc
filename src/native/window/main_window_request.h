// "ensure_main_window_size": the front end's minimum and size for the main window.
#pragma once

#include "native/window/window_port.h"

namespace lumo::native::window {

struct EnsureMainWindowSizeRequest {
  double min_width = 0;
  double min_height = 0;
  double target_width = 0;
  double target_height = 0;
};
Result<void> ensure_main_window_size(AppPort& app, const EnsureMainWindowSizeRequest& request);

}  // namespace lumo::native::window
