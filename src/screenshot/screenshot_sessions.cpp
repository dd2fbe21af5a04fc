/*
 * Captures the active displays into in-memory sessions and hands them out by id until they are
 * removed. create_screenshot_session checks access, lists the displays, captures each one and
 * stores the result only after the last capture succeeded; its response and the stored session
 * share the same image buffers. Store access goes through one mutex, and apart from the size query
 * each operation also honours a poisoned flag that turns later calls into errors. Window labels
 * travel with the session, or with the failure, so that hidden windows can be shown again.
 */
#include "screenshot/screenshot_sessions.h"

#include <cmath>
#include <limits>

#include "logging/logging.h"
#include "native/window/window_diagnostics.h"

namespace lumo::screenshot {
namespace {

ScreenshotCommandError poisoned() {
  return ScreenshotCommandError::make("captureFailed", std::string(kSessionLockPoisoned));
}

ScreenshotCommandError not_found() {
  return ScreenshotCommandError::make("captureFailed", std::string(kSessionNotFound));
}

std::string session_id(std::uint64_t number) {
  return "screenshot-" + std::to_string(number);
}

}  // namespace

// Both the poisoned check and fn run while the mutex is held. The mutex is not recursive, so fn
// must not call back into a public method of the store or it would deadlock. The return type of fn
// must be a Result that can carry a ScreenshotCommandError, since poisoning is reported through
// it.
template <class F>
auto ScreenshotSessionStore::locked(F&& fn) const -> decltype(fn()) {
  std::lock_guard lock(m_lock);
  if (m_poisoned)
    return fail(poisoned());
  try {
    return fn();
  } catch (...) {
    // The exception stops here instead of reaching the caller, and as nothing resets the flag,
    // later calls fail before touching a map that may be half changed.
    m_poisoned = true;
    return fail(poisoned());
  }
}

Result<std::string, ScreenshotCommandError> ScreenshotSessionStore::insert(
    std::uint64_t number, ScreenshotSession session) {
  return locked([&]() -> Result<std::string, ScreenshotCommandError> {
    std::string id = session_id(number);
    // With "screenshot-5" taken, number 5 moves on to "screenshot-6". Search and insertion share
    // one lock hold, so no other thread can claim the id between them.
    while (m_sessions.contains(id))
      id = session_id(++number);
    m_sessions.emplace(id, std::move(session));
    return id;
  });
}

Result<ScreenshotSession, ScreenshotCommandError> ScreenshotSessionStore::session(
    const std::string& id) const {
  return locked([&]() -> Result<ScreenshotSession, ScreenshotCommandError> {
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
      return fail(not_found());
    // The copy is made before the lock is released, so a concurrent removal cannot disturb it;
    // afterwards the caller's copy is independent of the map.
    return found->second;
  });
}

Result<ScreenshotSession, ScreenshotCommandError> ScreenshotSessionStore::remove(
    const std::string& id) {
  return locked([&]() -> Result<ScreenshotSession, ScreenshotCommandError> {
    // Extracting the node detaches the session without copying it. Of two racing removals of one
    // id, the first gets the session and the second gets the not-found error.
    auto node = m_sessions.extract(id);
    if (node.empty())
      return fail(not_found());
    return std::move(node.mapped());
  });
}

// Returns a plain count with no room for an error, so it takes the lock itself and still answers
// after the store is poisoned.
std::size_t ScreenshotSessionStore::size() const {
  std::lock_guard lock(m_lock);
  return m_sessions.size();
}

ScreenshotSessionStore& screenshot_sessions() {
  static auto* store = new ScreenshotSessionStore();  // never dropped: tasks may outlive exit
  return *store;
}

std::uint64_t session_number(std::chrono::system_clock::time_point now) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(since.count());
}

std::uint32_t logical_length(std::uint32_t pixels, double scale) {
  const double rounded = std::round(static_cast<double>(pixels) / scale);
  // The negated comparison also catches NaN, as from 0 / 0. With scale 1.5, 2560 pixels give
  // 1706.67 and so 1707; 1 pixel at scale 3 rounds to 0 and becomes 1.
  if (!(rounded >= 1.0))
    return 1;
  // Converting a double outside the range of u32 is undefined behaviour, so large and infinite
  // quotients must be caught before the cast.
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

Result<StartScreenshotSessionResponse, CreateSessionFailure> create_screenshot_session(
    ScreenshotSessionStore& store, DisplaySource& source, const Clock& clock,
    std::vector<std::string> hidden_window_labels) {
  // Copies the labels at the moment of failure, so every error return hands the caller the windows
  // to restore. The reference stays valid because the lambda is used only inside this function.
  auto failure = [&hidden_window_labels](ScreenshotCommandError error) {
    return fail(CreateSessionFailure{std::move(error), hidden_window_labels});
  };
  auto capture_failure = [&failure](const ScreenshotError& error) {
    return failure(ScreenshotCommandError::from(error));
  };

  // The request, which may prompt the user, is made only when access is not already granted.
  if (!source.has_capture_access() && !source.request_capture_access())
    return capture_failure({ScreenshotError::Kind::PermissionDenied, {}});
  auto displays = source.active_displays();
  if (!displays)
    return capture_failure(displays.error());
  if (displays->empty())
    return capture_failure({ScreenshotError::Kind::DisplayNotFound, {}});
  const std::uint64_t number = session_number(clock ? clock() : std::chrono::system_clock::now());

  StartScreenshotSessionResponse response;
  ScreenshotSession session;
  for (const auto& info : *displays) {
    auto captured = source.capture_display(info.id);
    // One failed display abandons the whole session; images captured so far are freed with the
    // local session and response.
    if (!captured)
      return capture_failure(captured.error());
    // Zero, negative and NaN factors all fail the comparison and fall back to 1.0, which keeps the
    // divisions below meaningful.
    const double scale = info.scale_factor > 0 ? info.scale_factor : 1.0;
    logging::info(kLogTarget,
                  "[ScreenshotSession] event=captured-display id={} origin=({}, {}) "
                  "display_pixels={}x{} captured={}x{} scale_factor={}",
                  info.id, info.x, info.y, info.width, info.height, captured->width,
                  captured->height, native::window::format_float(scale));
    ScreenshotSessionDisplay display;
    display.id = info.id;
    display.name = info.name;
    display.x = info.x;
    display.y = info.y;
    // The size comes from the captured image, not from the listed info, so selection rectangles
    // are checked against real pixels.
    display.width = captured->width;
    display.height = captured->height;
    display.logical_width = logical_length(captured->width, scale);
    display.logical_height = logical_length(captured->height, scale);
    display.scale_factor = scale;
    display.image = std::make_shared<const screenshot_capture::RgbaImage>(std::move(*captured));
    // The session gets a copy and the response the original, both pointing at one image. The map
    // orders displays by id text, while the response keeps the source's order.
    session.displays.insert_or_assign(display.id, display);
    response.displays.push_back(std::move(display));
  }
  // Copied, not moved: if the insertion below fails, the failure still has to report these labels.
  session.hidden_window_labels = hidden_window_labels;
  auto id = store.insert(number, std::move(session));
  if (!id)
    return failure(std::move(id.error()));
  response.session_id = std::move(*id);
  return response;
}

// The one-label list has the form that create_screenshot_session takes and restore_hidden_windows
// reads. When hiding fails no label is returned, as there is nothing to restore.
Result<std::vector<std::string>, ScreenshotCommandError> hide_window_for_capture(
    const framework::Window& window) {
  std::string label = window.label();
  if (auto hidden = window.hide(); !hidden) {
    return fail(
        ScreenshotCommandError::make("captureFailed", "hide window failed: " + hidden.error()));
  }
  return std::vector<std::string>{std::move(label)};
}

void restore_hidden_windows(native::window::AppPort& app, const std::vector<std::string>& labels) {
  for (const auto& label : labels) {
    auto window = app.find_window(label);
    if (!window)
      continue;
    if (auto shown = window->show(); !shown) {
      logging::warn(kLogTarget, "[screenshot] event=restore-window-failed label={} error={}", label,
                    shown.error());
      // A window that could not be shown is not focused, but the remaining labels are still
      // processed.
      continue;
    }
    if (auto focused = window->set_focus(); !focused) {
      logging::warn(kLogTarget, "[screenshot] event=focus-window-failed label={} error={}", label,
                    focused.error());
    }
  }
}

Result<ScreenshotSession, ScreenshotCommandError> screenshot_session(
    const ScreenshotSessionStore& store, const std::string& id) {
  return store.session(id);
}

Result<std::vector<ScreenshotSessionDisplay>, ScreenshotCommandError> session_displays(
    const ScreenshotSessionStore& store, const std::string& id) {
  auto session = store.session(id);
  if (!session)
    return fail(std::move(session.error()));
  std::vector<ScreenshotSessionDisplay> out;
  out.reserve(session->displays.size());
  // Moves out of the local copy, so the stored session keeps its displays. Keys compare as text:
  // "10" comes before "9".
  for (auto& [key, display] : session->displays)
    out.push_back(std::move(display));
  return out;
}

Result<ScreenshotSession, ScreenshotCommandError> remove_session(ScreenshotSessionStore& store,
                                                                 native::window::AppPort& app,
                                                                 const std::string& id) {
  auto removed = store.remove(id);
  // The store's lock is already released here, so slow window calls do not block other sessions.
  // An unknown id restores nothing.
  if (removed)
    restore_hidden_windows(app, removed->hidden_window_labels);
  return removed;
}

}  // namespace lumo::screenshot
