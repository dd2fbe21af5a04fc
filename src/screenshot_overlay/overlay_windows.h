// The overlay windows on X11: one GTK popup per RandR monitor that shows a display of the
// session, with a drawing area that owns the view's state and an input-method context for text.
#pragma once

#include <vector>

#include "screenshot_overlay/overlay_drawing.h"
#include "screenshot_overlay/overlay_shared.h"
#include "screenshot_overlay/overlay_state.h"

namespace lumo::screenshot_overlay {

// Main thread only. Creates, shows and grabs the windows and returns at once; when no screen
// shows a display, the call finishes "cancelled" at once. `captures[i]` is the capture_surface
// of `displays[i]` and `dimmed[i]` its dimmed_surface (both made beforehand, off the main
// thread); a missing capture paints black, a missing dimmed copy is dimmed at each frame.
void show_overlay_windows(const std::vector<screenshot::ScreenshotSessionDisplay>& displays,
                          std::vector<CairoSurface> captures, std::vector<CairoSurface> dimmed,
                          const NativeScreenshotOverlayLabels& labels, bool allow_send,
                          ResponseSender sender);

}  // namespace lumo::screenshot_overlay
