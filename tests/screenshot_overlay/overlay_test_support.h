// A view state over a solid-colour or patterned image, with the response channel's far end.
#pragma once

#include <memory>
#include <utility>

#include "screenshot_overlay/overlay_result.h"
#include "screenshot_overlay/overlay_shared.h"

namespace lumo::screenshot_overlay::testing_support {

// Every pixel (x, y) coloured by `paint(x, y)`.
template <class F>
screenshot::SharedRgbaImage image(std::uint32_t width, std::uint32_t height, F paint) {
  // Filled through a mutable pointer first, then handed out as the shared image type that a
  // display carries.
  auto out = std::make_shared<screenshot_capture::RgbaImage>();
  out->width = width;
  out->height = height;
  // The width is widened before the multiplication, so the byte count is not computed in 32 bits.
  // Each pixel takes four bytes.
  out->pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // `paint` must return something that converts to four bytes; they are copied unchanged and
      // in order.
      const std::array<std::uint8_t, 4> p = paint(x, y);
      std::copy(p.begin(), p.end(), out->pixel(x, y));
    }
  }
  return out;
}

// The two ends of one call: the state reaches the sender through its shared object, and a test
// reads the answer from the receiver.
struct View {
  OverlayViewState state;
  ResponseReceiver receiver;
};

// A view of `points_width` × `points_height` over an image `scale` times larger.
template <class F>
View make_view(double points_width, double points_height, double scale, bool allow_send, F paint,
               std::string id = "1") {
  // The sender moves into the shared object, so its lifetime follows the states that hold it,
  // while the receiver goes to the test.
  auto [sender, receiver] = response_channel();
  auto shared = std::make_shared<OverlayShared>(std::move(sender));
  screenshot::ScreenshotSessionDisplay display;
  display.id = std::move(id);
  // The cast drops a fraction, so points × scale should be whole if the image is to match the view
  // exactly.
  display.width = static_cast<std::uint32_t>(points_width * scale);
  display.height = static_cast<std::uint32_t>(points_height * scale);
  display.scale_factor = scale;
  display.image = image(display.width, display.height, paint);
  return {initial_view_state(display, {}, allow_send, shared, points_width, points_height),
          std::move(receiver)};
}

// Without a paint function the image is one opaque colour. Passing the lambda as a fifth argument
// selects the template above, so this does not call itself.
inline View make_view(double points_width, double points_height, double scale = 1.0,
                      bool allow_send = true) {
  return make_view(points_width, points_height, scale, allow_send,
                   [](std::uint32_t, std::uint32_t) {
                     return std::array<std::uint8_t, 4>{40, 80, 120, 255};
                   });
}

}  // namespace lumo::screenshot_overlay::testing_support
