// Waiting on the main thread for an operation that answers through a callback on any thread.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "mainloop/main_thread.h"

namespace lumo::call_core::async {

// co_await on_main<R>([](std::function<void(R)> reply) { start_operation(reply); })
// starts the operation and resumes the coroutine on the main thread with the reply. The
// resumption is always posted, so a reply given synchronously never re-enters the caller.
template <class R>
class ReplyAwaiter {
  struct State {
    std::optional<R> reply;
  };

 public:
  explicit ReplyAwaiter(std::function<void(std::function<void(R)>)> start)
      : m_start(std::move(start)), m_state(std::make_shared<State>()) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    auto state = m_state;
    m_start([state, h](R reply) {
      state->reply.emplace(std::move(reply));
      mainloop::post([h] { h.resume(); });
    });
  }
  R await_resume() { return std::move(*m_state->reply); }

 private:
  std::function<void(std::function<void(R)>)> m_start;
  std::shared_ptr<State> m_state;
};

template <class R>
ReplyAwaiter<R> on_main(std::function<void(std::function<void(R)>)> start) {
  return ReplyAwaiter<R>(std::move(start));
}

}  // namespace lumo::call_core::async
