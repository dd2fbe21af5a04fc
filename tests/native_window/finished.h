// The end of a window operation that answers through a callback, for tests that read what it
// left: what its `done` got, or a failure when it has not been called within `limit` (zero: it
// must have been called before the operation returned).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "native/window/window_port.h"

namespace lumo::native::window::testing {

inline Result<void> finished(const std::function<void(Done)>& start,
                             std::chrono::milliseconds limit = std::chrono::milliseconds{0}) {
  auto promise = std::make_shared<std::promise<Result<void>>>();
  auto future = promise->get_future();
  start([promise](Result<void> result) { promise->set_value(std::move(result)); });
  if (future.wait_for(limit) != std::future_status::ready)
    return fail(std::string("the operation did not finish"));
  return future.get();
}

}  // namespace lumo::native::window::testing
