// One screenshot of the whole desktop through the desktop portal (Wayland sessions, where the
// X root of XWayland holds only X clients).
//
// Sends org.freedesktop.portal.Screenshot.Screenshot, not interactive, and waits for the
// request's "Response" signal; the PNG it names is read and left where the portal put it.
// Blocking: run it off the main thread. It iterates a main context of its own, never the
// caller's.
#pragma once

#include <chrono>

#include "lumo/result.h"
#include "screenshot_capture/rgba_image.h"
#include "screenshot_capture/screenshot_error.h"

typedef struct _GDBusConnection GDBusConnection;

namespace lumo::screenshot_capture {

// The desktop's image. permissionDenied when the user or the portal refused (response 1 or 2),
// unsupportedPlatform when no portal answers on the bus, captureFailed otherwise. `bus` null:
// the session bus.
[[nodiscard]] Result<RgbaImage, ScreenshotError> portal_screenshot(
    GDBusConnection* bus = nullptr, std::chrono::milliseconds timeout = std::chrono::minutes(2));

}  // namespace lumo::screenshot_capture
