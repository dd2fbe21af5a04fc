/*
 * Lists the monitors of an X server and captures one of them by its decimal id. Listing and
 * capturing share a connection that is opened on first use and kept by the source. Each capture
 * lists the monitors again, so the area it reads is current rather than remembered from an earlier
 * listing.
 */
#include "screenshot/x11_display_source.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lumo::screenshot {
namespace {

using screenshot_capture::MonitorArea;

// Rounds halves away from zero, so 960.5 becomes 961 and -960.5 becomes -961. NaN and out-of-range
// values are settled first, because casting them would be undefined.
std::int32_t saturate_i32(double value) {
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

ScreenshotError display_not_found() {
  return {ScreenshotError::Kind::DisplayNotFound, {}};
}

}  // namespace

DisplayInfo describe_monitor(const MonitorArea& monitor, double scale_factor) {
  // Infinite or NaN factors become 1, and finite ones below 1 are raised to 1, so the divisions
  // below never enlarge a position. At scale 2, x 1921 gives 960.5 and is stored as 961.
  const double scale = std::isfinite(scale_factor) ? std::max(scale_factor, 1.0) : 1.0;
  DisplayInfo info;
  info.id = std::to_string(monitor.id);
  info.scale_factor = scale;
  info.x = saturate_i32(monitor.x / scale);
  info.y = saturate_i32(monitor.y / scale);
  info.width = monitor.width;
  info.height = monitor.height;
  return info;
}

// The returned pointer is borrowed and lives as long as this source. A failed open leaves the
// member empty, so the next call tries again.
Result<screenshot_capture::X11Connection*, ScreenshotError> X11DisplaySource::connection() {
  if (!m_connection) {
    auto opened = screenshot_capture::X11Connection::open(m_settings.display_name);
    if (!opened)
      return fail(std::move(opened.error()));
    m_connection = std::move(*opened);
  }
  return m_connection.get();
}

Result<std::vector<MonitorArea>, ScreenshotError> X11DisplaySource::monitors() {
  auto x11 = connection();
  if (!x11)
    return fail(std::move(x11.error()));
  return (*x11)->monitors();
}

Result<std::vector<std::uint32_t>, ScreenshotError> X11DisplaySource::active_display_ids() {
  auto listed = monitors();
  if (!listed)
    return fail(std::move(listed.error()));
  std::vector<std::uint32_t> ids;
  for (const auto& monitor : *listed)
    ids.push_back(monitor.id);
  return ids;
}

Result<std::vector<DisplayInfo>, ScreenshotError> X11DisplaySource::active_displays() {
  auto listed = monitors();
  if (!listed)
    return fail(std::move(listed.error()));
  std::vector<DisplayInfo> out;
  out.reserve(listed->size());
  for (const auto& monitor : *listed)
    out.push_back(describe_monitor(monitor, m_settings.scale_factor));
  return out;
}

Result<screenshot_capture::RgbaImage, ScreenshotError> X11DisplaySource::capture_display(
    const std::string& id) {
  std::uint32_t number = 0;
  const auto* end = id.data() + id.size();
  // The whole string must be one u32: "12x", "-1", an empty id and an overflowing number are all
  // answered as display not found, without contacting the server.
  if (auto [at, error] = std::from_chars(id.data(), end, number);
      id.empty() || error != std::errc() || at != end)
    return fail(display_not_found());
  // The display may have gone since the list was made.
  auto listed = monitors();
  if (!listed)
    return fail(std::move(listed.error()));
  for (const auto& monitor : *listed) {
    if (monitor.id == number)
      return m_connection->capture(monitor);
  }
  return fail(display_not_found());
}

}  // namespace lumo::screenshot
