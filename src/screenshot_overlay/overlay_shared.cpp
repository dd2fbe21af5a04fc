/*
 * Carries at most one answer from the overlays to a waiting thread. The sink is emptied before it
 * is called, so send, close and the destructor between them fire it once. finish ends the session,
 * closing the windows before it sends.
 */
#include "screenshot_overlay/overlay_shared.h"

namespace lumo::screenshot_overlay {

// The old sink is closed first, so a receiver waiting on it wakes.
ResponseSender& ResponseSender::operator=(ResponseSender&& other) noexcept {
  if (this != &other) {
    close();
    m_sink = std::exchange(other.m_sink, nullptr);
  }
  return *this;
}

void ResponseSender::send(NativeScreenshotOverlayResponse response) {
  if (ResponseSink sink = std::exchange(m_sink, nullptr))
    sink(std::move(response));
}

void ResponseSender::close() {
  if (ResponseSink sink = std::exchange(m_sink, nullptr))
    sink(std::nullopt);
}

std::optional<NativeScreenshotOverlayResponse> ResponseReceiver::receive() {
  std::unique_lock lock(m_state->lock);
  m_state->changed.wait(lock, [this] { return m_state->response || m_state->sender_gone; });
  // Taking the response out means a second call returns nothing at once, since sender_gone stays
  // set.
  return std::exchange(m_state->response, std::nullopt);
}

std::pair<ResponseSender, ResponseReceiver> response_channel() {
  auto state = std::make_shared<detail::ChannelState>();
  ResponseSender sender([state](std::optional<NativeScreenshotOverlayResponse> response) {
    {
      std::lock_guard lock(state->lock);
      state->response = std::move(response);
      state->sender_gone = true;
    }
    state->changed.notify_all();
  });
  return {std::move(sender), ResponseReceiver(state)};
}

void OverlayShared::add_window(std::shared_ptr<OverlayWindow> window) {
  std::lock_guard lock(windows_lock);
  windows.push_back(std::move(window));
}

bool OverlayShared::has_windows() {
  std::lock_guard lock(windows_lock);
  return !windows.empty();
}

// shared is taken by value so that it outlives the views whose copies go as windows close.
void finish(std::shared_ptr<OverlayShared> shared, NativeScreenshotOverlayResponse response) {
  if (!shared || shared->finished.exchange(true))
    return;
  std::vector<std::shared_ptr<OverlayWindow>> windows;
  {
    std::lock_guard lock(shared->windows_lock);
    // Swapping the list out lets close run without the lock, so a window calling has_windows
    // meanwhile cannot deadlock.
    windows.swap(shared->windows);
  }
  for (const auto& window : windows)
    window->close();
  windows.clear();
  std::lock_guard lock(shared->sender_lock);
  if (std::optional<ResponseSender> sender = std::exchange(shared->sender, std::nullopt))
    sender->send(std::move(response));
}

}  // namespace lumo::screenshot_overlay
