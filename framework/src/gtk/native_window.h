// Top-level windows: a GtkWindow holding a GtkOverlay with the window's web view and, above it,
// the layer for child web views.
#pragma once

#include "app_core.h"
#include "lumo/framework/context.h"
#include "lumo/result.h"

namespace lumo::framework::gtk {

// Creates the window and its web view (same label) and starts loading its page.
Result<void> create_window(AppCore& core, const WindowConfig& config);

// Sets the window's size hints from its minimum and maximum (either may be unset): each request
// keeps the other's hint.
void apply_geometry_hints(WindowEntry& entry);

// Asks to close: the close-requested event runs and, unless a handler prevents it, the window
// is destroyed.
void request_close(AppCore& core, const std::string& label);

}  // namespace lumo::framework::gtk
