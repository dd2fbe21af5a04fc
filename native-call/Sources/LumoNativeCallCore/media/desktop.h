// The desktop a screen share captures: its displays and windows, one picture of a source, and
// a capturer that keeps picturing it. The process's desktop is the X11 one (x11_desktop.cpp);
// tests may put another in its place.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "media/capture_sources.h"
#include "media/media_types.h"
#include "media/track.h"

namespace lumo::call_core::media {

class Desktop {
 public:
  virtual ~Desktop() = default;

  static Desktop& current();
  // Tests: another desktop in place of the X11 one; null returns to it.
  static void install_for_tests(std::shared_ptr<Desktop> desktop);

  // Every display and window, before the listing rule; fails when the desktop cannot be
  // reached. On the client's thread.
  virtual ClientResult<std::vector<CapturableSource>> list_sources() = 0;
  // One picture of a source at its own size (a window without its frame), or absent.
  virtual std::optional<VideoFrame> capture_image(const CapturableSource& source) = 0;
  // Pictures the source while started; fails to start when the source is gone.
  virtual std::unique_ptr<VideoCapturer> make_capturer(
      const CapturableSource& source, const ScreenShareCaptureOptions& options) = 0;
};

// The X11 desktop of $DISPLAY, on connections of its own.
[[nodiscard]] std::shared_ptr<Desktop> make_x11_desktop();

}  // namespace lumo::call_core::media
