// The display source of a Wayland session: the layout of XWayland's RandR monitors, the pixels
// of one desktop portal screenshot cut by monitor.
//
// XWayland's root holds only X clients, so its pixels are not the screen; its monitors still
// mirror the compositor's outputs. The portal's image spans the monitors' bounding box; it is
// taken once, on the first capture, and every display of the session is cut from it.
#pragma once

#include <optional>

#include "screenshot/x11_display_source.h"
#include "screenshot_capture/rgba_image.h"

namespace lumo::screenshot {

// Whether the session is Wayland: XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set.
[[nodiscard]] bool wayland_session();

// The part of `desktop` under `monitor`: the monitors' bounding box `extent` mapped onto the
// whole image (the portal may answer in another scale than the root's pixels).
Result<screenshot_capture::RgbaImage, ScreenshotError> cut_monitor(
    const screenshot_capture::RgbaImage& desktop, const screenshot_capture::MonitorArea& extent,
    const screenshot_capture::MonitorArea& monitor);

class PortalDisplaySource final : public DisplaySource {
 public:
  explicit PortalDisplaySource(X11DisplaySettings settings) : m_layout(std::move(settings)) {}

  // The portal asks (or refuses) when the screenshot is taken.
  bool has_capture_access() override { return true; }
  bool request_capture_access() override { return true; }
  Result<std::vector<DisplayInfo>, ScreenshotError> active_displays() override;
  Result<screenshot_capture::RgbaImage, ScreenshotError> capture_display(
      const std::string& id) override;

 private:
  X11DisplaySource m_layout;
  std::optional<screenshot_capture::RgbaImage> m_desktop;
};

}  // namespace lumo::screenshot
