// The display source of an X server: RandR monitors, captured through the root window.
//
// X11 asks no permission to read the screen. Positions are root pixels divided by the scale
// GDK applies to the whole screen; sizes stay in pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "screenshot/screenshot_sessions.h"
#include "screenshot_capture/x11_capture.h"

namespace lumo::screenshot {

struct X11DisplaySettings {
  std::string display_name;  // empty: the DISPLAY variable
  double scale_factor = 1.0;
};

// A monitor's description: id = its name atom in decimal, x and y = root pixels / scale
// (halves away from zero, saturated), width and height = its pixel size.
[[nodiscard]] DisplayInfo describe_monitor(const screenshot_capture::MonitorArea& monitor,
                                           double scale_factor);

class X11DisplaySource final : public DisplaySource {
 public:
  explicit X11DisplaySource(X11DisplaySettings settings) : m_settings(std::move(settings)) {}

  bool has_capture_access() override { return true; }
  bool request_capture_access() override { return true; }
  Result<std::vector<DisplayInfo>, ScreenshotError> active_displays() override;
  Result<screenshot_capture::RgbaImage, ScreenshotError> capture_display(
      const std::string& id) override;

  // The ids of the active monitors, in the server's order.
  Result<std::vector<std::uint32_t>, ScreenshotError> active_display_ids();
  // The active monitors in root pixels, in the server's order.
  Result<std::vector<screenshot_capture::MonitorArea>, ScreenshotError> monitors();

 private:
  // One connection for every call of this source (one session's capture).
  Result<screenshot_capture::X11Connection*, ScreenshotError> connection();

  X11DisplaySettings m_settings;
  std::unique_ptr<screenshot_capture::X11Connection> m_connection;
};

}  // namespace lumo::screenshot
