// "get_main_window_content_layout_inset": how far the main window's web view keeps from the
// edges of the window's content area. With the window manager's own title bar (server-side
// decorations) the web view fills the content area and all four distances are 0.
#pragma once

#include "lumo/framework/app_handle.h"
#include "native/window/window_geometry.h"

namespace lumo::native::window {

// Looks up "main" without creating it and measures it; logs the "[window-layout]" lines.
Result<ContentLayoutInset> get_main_window_content_layout_inset(const framework::AppHandle& app);

}  // namespace lumo::native::window
