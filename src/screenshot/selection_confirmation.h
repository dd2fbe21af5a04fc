// Confirmation of a selection: the session's capture of one display cropped to a rectangle,
// annotated and encoded once as PNG, then the session removed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumo/result.h"
#include "native/window/window_port.h"
#include "screenshot/annotation_fonts.h"
#include "screenshot/screenshot_records.h"
#include "screenshot/screenshot_sessions.h"

namespace lumo::screenshot {

// The rows and columns of `rect` (sums saturating, never wrapping); invalidRect when it is
// empty or leaves the image.
Result<screenshot_capture::RgbaImage, ScreenshotError> crop_image(
    const screenshot_capture::RgbaImage& image, const ScreenshotSelectionRect& rect);

// Crop, draw, encode as PNG, Base64: the work done off the runtime's workers.
Result<ConfirmScreenshotSelectionResponse, ScreenshotCommandError> render_selection(
    const screenshot_capture::RgbaImage& capture, const ScreenshotSelectionRect& rect,
    const std::vector<ScreenshotAnnotation>& annotations,
    const AnnotationFonts& fonts = system_annotation_fonts());

struct ConfirmSelectionRequest {
  std::optional<std::string> session_id;
  std::optional<std::string> display_id;
  ScreenshotSelectionRect rect;
  std::vector<ScreenshotAnnotation> annotations;
};

using RenderResult = Result<ConfirmScreenshotSelectionResponse, ScreenshotCommandError>;
using RenderDone = std::function<void(Result<RenderResult>)>;
// Runs the render off the main thread and hands its outcome, or the pool task's own failure
// text, to `then` on the thread the windows are shown from.
using RunRender = std::function<void(std::function<RenderResult()> render, RenderDone then)>;

// The whole confirmation; `done` runs once with the outcome, at once when a check fails and from
// `run`'s `then` otherwise. The session is removed (and its hidden windows shown through `app`,
// which lives until `done` has run) only when the image is made; a failed confirmation leaves it
// for another try or a cancel.
void confirm_screenshot_selection(ScreenshotSessionStore& store, native::window::AppPort& app,
                                  ConfirmSelectionRequest request, const RunRender& run,
                                  std::function<void(RenderResult)> done);

}  // namespace lumo::screenshot
