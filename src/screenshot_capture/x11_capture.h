// The active displays of the X server and captures of their part of the root window.
//
// Displays are the RandR 1.5 monitors (XRRGetMonitors, active ones), or the whole root as one
// display when the server has no RandR 1.5. A display's id is its monitor's name atom in
// decimal ("0" for the root alone). Each call works on its own connection, so any thread may
// use it; X errors on that connection are collected, never fatal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumo/result.h"
#include "screenshot_capture/rgba_image.h"
#include "screenshot_capture/screenshot_error.h"

namespace lumo::screenshot_capture {

// One monitor in root-window pixels.
struct MonitorArea {
  std::uint32_t id = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class X11Connection {
 public:
  // Opens `display_name` (the DISPLAY variable when empty). Fails with captureFailed.
  static Result<std::unique_ptr<X11Connection>, ScreenshotError> open(
      const std::string& display_name = {});
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // The active monitors in the server's order; captureFailed "XRRGetMonitors failed: {}".
  [[nodiscard]] Result<std::vector<MonitorArea>, ScreenshotError> monitors();

  // The pixels of `area` (clipped to the root), through MIT-SHM when the server offers it.
  // captureFailed "X image is empty" when the server returns no image.
  [[nodiscard]] Result<RgbaImage, ScreenshotError> capture(const MonitorArea& area);

 private:
  struct Impl;
  explicit X11Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace lumo::screenshot_capture
