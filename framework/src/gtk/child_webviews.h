// Web views placed inside a window, above its own web view.
#pragma once

#include <string>

#include "app_core.h"
#include "lumo/framework/child_webview.h"
#include "lumo/result.h"

namespace lumo::framework::gtk {

Result<void> create_child_webview(AppCore& core, const std::string& window_label,
                                  const ChildWebviewConfig& config);

// Web view operations by label; they work on a window's own web view too where that makes sense
// (show, hide, focus, close, devtools), and on child web views for geometry.
Result<void> set_webview_position(AppCore& core, const std::string& label,
                                  LogicalPosition position);
Result<void> set_webview_size(AppCore& core, const std::string& label, LogicalSize size);
Result<void> set_webview_auto_resize(AppCore& core, const std::string& label, bool auto_resize);
Result<void> webview_show(AppCore& core, const std::string& label);
Result<void> webview_hide(AppCore& core, const std::string& label);
Result<void> webview_close(AppCore& core, const std::string& label);
Result<void> webview_focus(AppCore& core, const std::string& label);
Result<void> toggle_devtools(AppCore& core, const std::string& label);
Result<LogicalPosition> webview_position(AppCore& core, const std::string& label);
Result<LogicalSize> webview_size(AppCore& core, const std::string& label);

// Re-places the auto-resizing children of a window whose child layer got a new size.
void layout_children(AppCore& core, const std::string& window_label, int width, int height);

}  // namespace lumo::framework::gtk
