// Screenshot sessions: every active display captured into memory, kept until the selection is
// confirmed or the session cancelled, and the window hidden for the capture.
//
// The operations here are written against a `DisplaySource` (the platform's display list and
// capture) and the window ports of native/window, so they run the same on X11 and in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumo/result.h"
#include "native/window/window_port.h"
#include "screenshot/screenshot_records.h"

namespace lumo::screenshot {

inline constexpr std::string_view kLogTarget = "app_lib::screenshot";

// One active display, described before anything is captured.
struct DisplayInfo {
  std::string id;  // the platform's display number in decimal
  std::optional<std::string> name;
  double scale_factor = 1.0;  // pixels per point, at least 1
  std::int32_t x = 0;         // top-left corner in points
  std::int32_t y = 0;
  std::uint32_t width = 0;  // size in pixels as the platform reports it
  std::uint32_t height = 0;
};

// The platform's side of a capture.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // Whether the process may capture the screen, asking nothing.
  virtual bool has_capture_access() = 0;
  // Asks the user when not yet decided; whether access is granted.
  virtual bool request_capture_access() = 0;
  // The active displays in the platform's order.
  virtual Result<std::vector<DisplayInfo>, ScreenshotError> active_displays() = 0;
  // One display's whole image; displayNotFound when the id is not (or no longer) active.
  virtual Result<screenshot_capture::RgbaImage, ScreenshotError> capture_display(
      const std::string& id) = 0;
};

struct ScreenshotSession {
  std::vector<std::string> hidden_window_labels;  // empty or one label
  std::map<std::string, ScreenshotSessionDisplay> displays;
};

// The process-wide store: sessions by id, until removed. There is no expiry.
class ScreenshotSessionStore {
 public:
  // Stores `session` under "screenshot-<number>", or under the next free number when that id is
  // taken (an id is never overwritten). Answers the id used.
  Result<std::string, ScreenshotCommandError> insert(std::uint64_t number,
                                                     ScreenshotSession session);
  // A copy of the session (the images are shared, not copied).
  [[nodiscard]] Result<ScreenshotSession, ScreenshotCommandError> session(
      const std::string& id) const;
  Result<ScreenshotSession, ScreenshotCommandError> remove(const std::string& id);
  [[nodiscard]] std::size_t size() const;

 private:
  // Runs fn under the lock; an exception inside leaves the store poisoned for good.
  template <class F>
  auto locked(F&& fn) const -> decltype(fn());

  mutable std::mutex m_lock;
  mutable bool m_poisoned = false;
  std::map<std::string, ScreenshotSession> m_sessions;
};

// SCREENSHOT_SESSIONS: created on first use, never dropped.
ScreenshotSessionStore& screenshot_sessions();

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Nanoseconds since the Unix epoch; 0 for a clock set before it.
[[nodiscard]] std::uint64_t session_number(std::chrono::system_clock::time_point now);

struct CreateSessionFailure {
  ScreenshotCommandError error;
  std::vector<std::string> hidden_window_labels;  // for the caller to show again
};

// Checks access, describes and captures every active display, stores the session and answers
// its description. Nothing is stored on failure. Blocking: run it on the blocking pool.
Result<StartScreenshotSessionResponse, CreateSessionFailure> create_screenshot_session(
    ScreenshotSessionStore& store, DisplaySource& source, const Clock& clock,
    std::vector<std::string> hidden_window_labels);

// max(round(pixels / scale), 1), halves away from zero, saturated to u32.
[[nodiscard]] std::uint32_t logical_length(std::uint32_t pixels, double scale);

// Hides the window; answers its label. "captureFailed" / "hide window failed: {}".
Result<std::vector<std::string>, ScreenshotCommandError> hide_window_for_capture(
    const framework::Window& window);

// Shows and focuses each window named; failures are logged, missing windows skipped.
void restore_hidden_windows(native::window::AppPort& app, const std::vector<std::string>& labels);

// The lookups of the confirmation and the overlay.
Result<ScreenshotSession, ScreenshotCommandError> screenshot_session(
    const ScreenshotSessionStore& store, const std::string& id);
// The session's display records, in the order of the session's map.
Result<std::vector<ScreenshotSessionDisplay>, ScreenshotCommandError> session_displays(
    const ScreenshotSessionStore& store, const std::string& id);
// Takes the session out of the store, then shows its hidden windows again.
Result<ScreenshotSession, ScreenshotCommandError> remove_session(ScreenshotSessionStore& store,
                                                                 native::window::AppPort& app,
                                                                 const std::string& id);

}  // namespace lumo::screenshot
