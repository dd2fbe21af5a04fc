// Runs blocking work on the framework's blocking pool and waits for its answer.
#pragma once

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::lib {

// `work` returns a Result<T>. When the pool drops the task without running it, or the task
// throws, the answer is an error text describing the failed task.
template <class F>
auto run_blocking(const framework::AppHandle& app, F&& work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  app.spawn_blocking([promise, work = std::forward<F>(work)]() mutable {
    try {
      promise->set_value(work());
    } catch (const std::exception& error) {
      promise->set_value(fail(std::string("task panicked: ") + error.what()));
    } catch (...) {
      promise->set_value(fail(std::string("task panicked")));
    }
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fail(std::string("task was cancelled"));
  }
}

}  // namespace lumo::lib
