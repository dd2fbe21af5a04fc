// Coroutine tasks for engine work on the main thread. A method suspends while it waits for the
// media client; the main loop keeps running meanwhile and resumes it when the answer arrives.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lumo::call_core::async {

// A lazily started coroutine producing a T. Awaiting it starts it and resumes the awaiter when
// it finishes; an exception inside is rethrown to the awaiter.
template <class T>
class [[nodiscard]] Task {
 public:
  struct promise_type {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;

    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto next = h.promise().continuation;
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    template <class U>
    void return_value(U&& v) {
      value.emplace(std::forward<U>(v));
    }
    void unhandled_exception() { error = std::current_exception(); }
  };

  Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiter) noexcept {
    m_handle.promise().continuation = awaiter;
    return m_handle;
  }
  T await_resume() {
    auto& promise = m_handle.promise();
    if (promise.error) {
      std::rethrow_exception(promise.error);
    }
    return std::move(*promise.value);
  }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : m_handle(h) {}
  void reset() {
    if (m_handle) {
      m_handle.destroy();
      m_handle = nullptr;
    }
  }
  std::coroutine_handle<promise_type> m_handle;
};

namespace detail {

// A coroutine that starts at once and frees itself when it ends.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

template <class T>
Detached run_detached(Task<T> task, std::function<void(T)> done,
                      std::function<T(std::exception_ptr)> on_exception) {
  std::optional<T> result;
  try {
    result.emplace(co_await task);
  } catch (...) {
    result.emplace(on_exception(std::current_exception()));
  }
  done(std::move(*result));
}

}  // namespace detail

// Starts `task` now (on the calling thread, which must be the main thread) and hands its value
// to `done`. An exception escaping the task is turned into a value by `on_exception`, so `done`
// is called exactly once in every case.
template <class T>
void start_detached(Task<T> task, std::function<void(T)> done,
                    std::function<T(std::exception_ptr)> on_exception) {
  detail::run_detached<T>(std::move(task), std::move(done), std::move(on_exception));
}

// A child task started now whose outcome is awaited later; two of them run side by side,
// interleaving wherever either one waits. Main thread only.
template <class T>
class [[nodiscard]] Spawned {
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
  };

 public:
  static Spawned start(Task<T> task) {
    Spawned spawned;
    auto state = spawned.m_state;
    start_detached<bool>(
        wrap(std::move(task), state), [](bool) {},
        [state](std::exception_ptr error) {
          state->error = error;
          return true;
        });
    return spawned;
  }

  bool await_ready() const noexcept { return m_state->value.has_value() || m_state->error; }
  void await_suspend(std::coroutine_handle<> h) noexcept { m_state->waiter = h; }
  T await_resume() {
    if (m_state->error) {
      std::rethrow_exception(m_state->error);
    }
    return std::move(*m_state->value);
  }

 private:
  Spawned() : m_state(std::make_shared<State>()) {}

  static Task<bool> wrap(Task<T> task, std::shared_ptr<State> state) {
    try {
      state->value.emplace(co_await task);
    } catch (...) {
      state->error = std::current_exception();
    }
    if (auto waiter = std::exchange(state->waiter, nullptr)) {
      waiter.resume();
    }
    co_return true;
  }

  std::shared_ptr<State> m_state;
};

}  // namespace lumo::call_core::async
