// A display source of painted images (each display a solid colour), with injected failures.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "screenshot/screenshot_sessions.h"

namespace lumo::screenshot::testing {

// The buffer holds four bytes per pixel, row after row, so a 9 × 5 image takes 180 bytes. A zero
// width or height gives an empty buffer and the loop never runs.
inline screenshot_capture::RgbaImage solid_image(std::uint32_t width, std::uint32_t height,
                                                 std::array<std::uint8_t, 4> colour) {
  screenshot_capture::RgbaImage image;
  image.width = width;
  image.height = height;
  // Widening the first factor makes the whole product std::size_t, so it is not computed in 32
  // bits.
  image.pixels.resize(std::size_t{width} * height * 4);
  for (std::size_t at = 0; at < image.pixels.size(); at += 4)
    std::copy(colour.begin(), colour.end(), image.pixels.begin() + static_cast<long>(at));
  return image;
}

// Tests set the public fields directly and read the counters back afterwards. An injected error is
// looked at before `displays`, so it wins even when the id exists.
class FakeDisplaySource final : public DisplaySource {
 public:
  struct Display {
    DisplayInfo info;
    screenshot_capture::RgbaImage image;
  };

  bool has_capture_access() override { return access; }
  // A grant leaves `access` as it is, so has_capture_access() keeps its earlier answer until the
  // test changes the field.
  bool request_capture_access() override {
    ++access_requests;
    return grant_on_request;
  }
  Result<std::vector<DisplayInfo>, ScreenshotError> active_displays() override {
    if (list_error)
      return fail(*list_error);
    std::vector<DisplayInfo> out;
    for (const auto& display : displays)
      out.push_back(display.info);
    return out;
  }
  Result<screenshot_capture::RgbaImage, ScreenshotError> capture_display(
      const std::string& id) override {
    // Recorded before any failure is returned, so refused and unknown ids appear too, in call
    // order and with repeats.
    captured.push_back(id);
    if (auto found = capture_errors.find(id); found != capture_errors.end())
      return fail(found->second);
    for (const auto& display : displays) {
      if (display.info.id == id)
        return display.image;
    }
    return fail(ScreenshotError{ScreenshotError::Kind::DisplayNotFound, {}});
  }

  std::vector<Display> displays;
  bool access = true;
  bool grant_on_request = false;
  int access_requests = 0;
  std::optional<ScreenshotError> list_error;
  std::map<std::string, ScreenshotError> capture_errors;
  std::vector<std::string> captured;
};

}  // namespace lumo::screenshot::testing
