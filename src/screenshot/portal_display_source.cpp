/*
 * Produces one monitor's picture by cutting it out of a portal screenshot of the whole desktop.
 * The layout supplies the monitor rectangles, their bounding box stands for the area the
 * screenshot covers, and cut_monitor maps the wanted rectangle into image pixels. The screenshot
 * is kept in the object and reused by later captures while it is set, whereas the monitor list is
 * read again for each capture.
 */
#include "screenshot/portal_display_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "screenshot_capture/portal_screenshot.h"

namespace lumo::screenshot {
namespace {

using screenshot_capture::MonitorArea;
using screenshot_capture::RgbaImage;

ScreenshotError display_not_found() {
  return {ScreenshotError::Kind::DisplayNotFound, {}};
}

// The smallest area holding every monitor.
MonitorArea bounding_box(const std::vector<MonitorArea>& monitors) {
  // The extremes let the first monitor replace them, and 64 bits keep x + width from overflowing.
  // Monitors at x -1920 (1920 wide) and x 0 (2560 wide) give left -1920, right 2560, width 4480.
  std::int64_t left = std::numeric_limits<std::int64_t>::max();
  std::int64_t top = left;
  std::int64_t right = std::numeric_limits<std::int64_t>::min();
  std::int64_t bottom = right;
  for (const auto& m : monitors) {
    left = std::min<std::int64_t>(left, m.x);
    top = std::min<std::int64_t>(top, m.y);
    right = std::max<std::int64_t>(right, std::int64_t{m.x} + m.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{m.y} + m.height);
  }
  // Must precede the subtractions, which would overflow on the untouched extremes.
  if (monitors.empty())
    return {};
  return {0, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

}  // namespace

// Either variable is enough; an empty WAYLAND_DISPLAY counts as unset.
bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type != nullptr && std::strcmp(type, "wayland") == 0) ||
         (wayland != nullptr && *wayland != '\0');
}

Result<RgbaImage, ScreenshotError> cut_monitor(const RgbaImage& desktop, const MonitorArea& extent,
                                               const MonitorArea& monitor) {
  if (extent.width == 0 || extent.height == 0 || desktop.width == 0 || desktop.height == 0)
    return fail(ScreenshotError::capture_failed("portal screenshot is empty"));
  // Image pixels per layout unit, per axis. A 6720-pixel image of a 4480-wide extent gives 1.5, so
  // a monitor 1920 from the left edge and 2560 wide covers columns 2880 to 6720.
  const double sx = static_cast<double>(desktop.width) / extent.width;
  const double sy = static_cast<double>(desktop.height) / extent.height;
  // Edges are rounded, not widths, so monitors sharing an edge get the same column, with no gap or
  // overlap. The clamp keeps the row copies below inside the image.
  auto to_image = [](std::int64_t offset, double scale, std::uint32_t limit) {
    return static_cast<std::uint32_t>(
        std::clamp<double>(std::round(static_cast<double>(offset) * scale), 0, limit));
  };
  const std::uint32_t left = to_image(std::int64_t{monitor.x} - extent.x, sx, desktop.width);
  const std::uint32_t top = to_image(std::int64_t{monitor.y} - extent.y, sy, desktop.height);
  const std::uint32_t right =
      to_image(std::int64_t{monitor.x} + monitor.width - extent.x, sx, desktop.width);
  const std::uint32_t bottom =
      to_image(std::int64_t{monitor.y} + monitor.height - extent.y, sy, desktop.height);
  // Rounding or clamping can leave a tiny or outlying monitor without pixels.
  if (right <= left || bottom <= top)
    return fail(ScreenshotError::capture_failed("portal screenshot is empty"));
  RgbaImage out;
  out.width = right - left;
  out.height = bottom - top;
  out.pixels.resize(out.row_bytes() * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y)
    std::memcpy(out.pixel(0, y), desktop.pixel(left, top + y), out.row_bytes());
  return out;
}

Result<std::vector<DisplayInfo>, ScreenshotError> PortalDisplaySource::active_displays() {
  return m_layout.active_displays();
}

Result<RgbaImage, ScreenshotError> PortalDisplaySource::capture_display(const std::string& id) {
  // The whole id must be a decimal number that fits 32 bits: "", "-1" and "12a" are answered like
  // an unknown display.
  std::uint32_t number = 0;
  const auto* end = id.data() + id.size();
  if (auto [at, error] = std::from_chars(id.data(), end, number);
      id.empty() || error != std::errc() || at != end)
    return fail(display_not_found());
  auto monitors = m_layout.monitors();
  if (!monitors)
    return fail(std::move(monitors.error()));
  // Looked up before the screenshot, so an unknown id never reaches the portal.
  const auto found = std::find_if(monitors->begin(), monitors->end(),
                                  [number](const MonitorArea& m) { return m.id == number; });
  if (found == monitors->end())
    return fail(display_not_found());
  // Stored only on success, so a failed request is tried again at the next capture.
  if (!m_desktop) {
    auto taken = screenshot_capture::portal_screenshot();
    if (!taken)
      return fail(std::move(taken.error()));
    m_desktop = std::move(*taken);
  }
  return cut_monitor(*m_desktop, bounding_box(*monitors), *found);
}

}  // namespace lumo::screenshot
