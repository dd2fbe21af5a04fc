// What every overlay window of one `open_native_screenshot_overlay` call shares: the sending end
// of the response channel, the windows, and whether the call has finished. The first `finish`
// closes every window and then delivers its response; later calls deliver nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "screenshot/screenshot_records.h"

namespace lumo::screenshot_overlay {

using screenshot::NativeScreenshotOverlayResponse;

namespace detail {
struct ChannelState {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<NativeScreenshotOverlayResponse> response;
  bool sender_gone = false;
};
}  // namespace detail

// Where the one response goes: called once, with the response, or with nothing when the sender
// is dropped without sending.
using ResponseSink = std::function<void(std::optional<NativeScreenshotOverlayResponse>)>;

// The sending end: one response at most; dropping it closes the channel.
class ResponseSender {
 public:
  explicit ResponseSender(ResponseSink sink) : m_sink(std::move(sink)) {}
  ResponseSender(ResponseSender&& other) noexcept : m_sink(std::exchange(other.m_sink, nullptr)) {}
  ResponseSender& operator=(ResponseSender&& other) noexcept;
  ResponseSender(const ResponseSender&) = delete;
  ResponseSender& operator=(const ResponseSender&) = delete;
  ~ResponseSender() { close(); }

  // Hands the response over (a receiver that is gone leaves it unread) and closes the channel.
  void send(NativeScreenshotOverlayResponse response);

 private:
  void close();
  ResponseSink m_sink;
};

class ResponseReceiver {
 public:
  explicit ResponseReceiver(std::shared_ptr<detail::ChannelState> state)
      : m_state(std::move(state)) {}
  // Blocks, with no time limit, until a response comes or the sender is dropped (nothing).
  std::optional<NativeScreenshotOverlayResponse> receive();

 private:
  std::shared_ptr<detail::ChannelState> m_state;
};

// A sender whose response a thread waits for with the receiver.
[[nodiscard]] std::pair<ResponseSender, ResponseReceiver> response_channel();

// An overlay window as `finish` sees it: closing it destroys the window and its view, which
// frees the view's state.
class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;
  virtual void close() = 0;
};

struct OverlayShared {
  explicit OverlayShared(ResponseSender sending_end) : sender(std::move(sending_end)) {}

  std::mutex sender_lock;
  std::optional<ResponseSender> sender;
  std::mutex windows_lock;
  std::vector<std::shared_ptr<OverlayWindow>> windows;  // in creation order
  std::atomic<bool> finished{false};

  void add_window(std::shared_ptr<OverlayWindow> window);
  [[nodiscard]] bool has_windows();
};

// Only the first call for `shared` acts: it closes every window, in creation order, and then
// sends `response`. A caller inside a view must not touch the view's state afterwards (closing
// the window may have freed it).
void finish(std::shared_ptr<OverlayShared> shared, NativeScreenshotOverlayResponse response);

}  // namespace lumo::screenshot_overlay
