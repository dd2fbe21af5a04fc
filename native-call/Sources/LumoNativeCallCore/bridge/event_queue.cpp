#include "bridge/event_queue.h"

#include <algorithm>
#include <string>
#include <utility>

#include "diagnostics/log.h"

namespace lumo::call_core::bridge {

EventQueue::EventQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void EventQueue::push(protocol::NativeCallCoreEventPayload record) {
  bool first_drop = false;
  {
    std::lock_guard lock(lock_);
    if (events_.size() >= capacity_) {
      events_.pop_front();
      first_drop = dropped_since_drain_++ == 0;
    }
    events_.push_back(std::move(record));
  }
  // One line per overflow episode; logging happens outside the lock.
  if (first_drop) {
    diagnostics::log_warn("[NativeCallCore] phase=events event=queue_full capacity=" +
                          std::to_string(capacity_) + " action=drop_oldest");
  }
}

std::vector<protocol::NativeCallCoreEventPayload> EventQueue::take_all() {
  std::deque<protocol::NativeCallCoreEventPayload> taken;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(lock_);
    taken.swap(events_);
    dropped = std::exchange(dropped_since_drain_, 0);
  }
  if (dropped > 0) {
    diagnostics::log_warn("[NativeCallCore] phase=events event=dropped_before_drain count=" +
                          std::to_string(dropped));
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

void EventQueue::clear() {
  std::lock_guard lock(lock_);
  events_.clear();
  dropped_since_drain_ = 0;
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(lock_);
  return events_.size();
}

}  // namespace lumo::call_core::bridge
