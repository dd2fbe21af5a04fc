/*
 * Turns a selection into a Base64 PNG and closes its session. The confirmation validates the ids
 * and looks up the capture on the calling thread, gives cropping, drawing and encoding to the
 * supplied runner, and removes the session in the completion callback. Removal comes last, so a
 * failure in rendering leaves the session available for another attempt.
 */
#include "screenshot/selection_confirmation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lumo/base64.h"
#include "screenshot/annotation_raster.h"
#include "screenshot_capture/png_codec.h"

namespace lumo::screenshot {

using screenshot_capture::RgbaImage;

Result<RgbaImage, ScreenshotError> crop_image(const RgbaImage& image,
                                              const ScreenshotSelectionRect& rect) {
  const ScreenshotError invalid_rect{ScreenshotError::Kind::InvalidRect, {}};
  if (rect.width == 0 || rect.height == 0)
    return fail(invalid_rect);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // The sum is formed in 64 bits, because a wrapped 32-bit sum could look like a small, valid
  // edge. The edge is exclusive: in an image 100 wide, x 90 with width 10 gives 100 and passes,
  // while width 11 gives 101 and is rejected.
  const std::uint64_t right = std::min<std::uint64_t>(std::uint64_t{rect.x} + rect.width, kMax);
  const std::uint64_t bottom = std::min<std::uint64_t>(std::uint64_t{rect.y} + rect.height, kMax);
  if (rect.x >= image.width || right > image.width || rect.y >= image.height ||
      bottom > image.height)
    return fail(invalid_rect);
  RgbaImage out;
  out.width = rect.width;
  out.height = rect.height;
  out.pixels.resize(out.row_bytes() * out.height);
  for (std::uint32_t row = 0; row < rect.height; ++row) {
    // Copies one row at a time, since source rows are as wide as the full image while output rows
    // hold only the selection.
    std::memcpy(out.pixel(0, row), image.pixel(rect.x, rect.y + row), out.row_bytes());
  }
  return out;
}

RenderResult render_selection(const RgbaImage& capture, const ScreenshotSelectionRect& rect,
                              const std::vector<ScreenshotAnnotation>& annotations,
                              const AnnotationFonts& fonts) {
  auto crop = crop_image(capture, rect);
  if (!crop)
    return fail(ScreenshotCommandError::from(crop.error()));
  // Draws into the crop, so the capture shared with the session stays unchanged and a retry starts
  // from clean pixels.
  if (auto drawn = apply_screenshot_annotations(*crop, annotations, fonts); !drawn)
    return fail(std::move(drawn.error()));
  auto png = screenshot_capture::encode_png(*crop);
  if (!png) {
    // The capture's own encoding fails as a capture error; the annotated image's failure
    // carries the codec's text alone.
    if (annotations.empty())
      return fail(ScreenshotCommandError::from(ScreenshotError::encode_failed(png.error())));
    return fail(ScreenshotCommandError::make("encodeFailed", png.error()));
  }
  return ConfirmScreenshotSelectionResponse{base64_encode(*png), crop->width, crop->height};
}

void confirm_screenshot_selection(ScreenshotSessionStore& store, native::window::AppPort& app,
                                  ConfirmSelectionRequest request, const RunRender& run,
                                  std::function<void(RenderResult)> done) {
  if (!request.session_id) {
    done(fail(ScreenshotCommandError::make("captureFailed", "missing sessionId")));
    return;
  }
  if (!request.display_id) {
    done(fail(ScreenshotCommandError::make("displayNotFound", "missing displayId")));
    return;
  }
  // This is a copy of the session; the stored one stays in place while the render runs.
  auto session = screenshot_session(store, *request.session_id);
  if (!session) {
    done(fail(std::move(session.error())));
    return;
  }
  const auto display = session->displays.find(*request.display_id);
  if (display == session->displays.end() || !display->second.image) {
    done(fail(ScreenshotCommandError::from({ScreenshotError::Kind::DisplayNotFound, {}})));
    return;
  }
  // The work holds the shared capture, not the session: the store stays unlocked meanwhile.
  screenshot_capture::SharedRgbaImage capture = display->second.image;
  // The render lambda owns all its inputs, so it stays valid after this function returns. The
  // completion holds store and app by reference, so both must outlive it.
  run([capture, rect = request.rect, annotations = std::move(request.annotations)]()
          -> RenderResult { return render_selection(*capture, rect, annotations); },
      [&store, &app, id = *request.session_id,
       done = std::move(done)](Result<RenderResult> rendered) {
        // Two layers of failure: the outer result says whether the task ran at all, the inner one
        // whether the render succeeded. Neither failure removes the session.
        if (!rendered) {
          done(fail(ScreenshotCommandError::make("captureFailed", std::move(rendered.error()))));
          return;
        }
        if (!*rendered) {
          done(std::move(*rendered));
          return;
        }
        // If the session was removed during the render, by a cancel or a second confirmation, this
        // fails and the finished image is dropped in favour of the not-found error.
        if (auto removed = remove_session(store, app, id); !removed) {
          done(fail(std::move(removed.error())));
          return;
        }
        done(std::move(**rendered));
      });
}

}  // namespace lumo::screenshot
