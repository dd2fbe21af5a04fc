/*
 * Keeps a bounded first-in, first-out list that threads fill and drain under one lock. Adding to a
 * full list discards the oldest record and counts the loss; draining takes the whole list and
 * resets the count.
 */
#include "bridge/event_queue.h"

#include <algorithm>
#include <string>
#include <utility>

#include "diagnostics/log.h"

namespace lumo::call_core::bridge {

// A capacity of 0 becomes 1; otherwise push would call pop_front on an empty deque.
EventQueue::EventQueue(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

void EventQueue::push(protocol::NativeCallCoreEventPayload record) {
  bool first_drop = false;
  {
    std::lock_guard lock(m_lock);
    if (m_events.size() >= m_capacity) {
      m_events.pop_front();
      // True only for the first loss since the last drain or clear. With capacity 3 holding a, b,
      // c, pushing d leaves b, c, d and logs; pushing e leaves c, d, e silently.
      first_drop = m_dropped_since_drain++ == 0;
    }
    m_events.push_back(std::move(record));
  }
  // One line per overflow episode; logging happens outside the lock.
  if (first_drop) {
    diagnostics::log_warn("[NativeCallCore] phase=events event=queue_full capacity=" +
                          std::to_string(m_capacity) + " action=drop_oldest");
  }
}

std::vector<protocol::NativeCallCoreEventPayload> EventQueue::take_all() {
  std::deque<protocol::NativeCallCoreEventPayload> taken;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(m_lock);
    // Swapping keeps the lock short; the records are moved into the vector after it is released,
    // so writers do not wait for that.
    taken.swap(m_events);
    dropped = std::exchange(m_dropped_since_drain, 0);
  }
  if (dropped > 0) {
    diagnostics::log_warn("[NativeCallCore] phase=events event=dropped_before_drain count=" +
                          std::to_string(dropped));
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

void EventQueue::clear() {
  std::lock_guard lock(m_lock);
  m_events.clear();
  m_dropped_since_drain = 0;
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(m_lock);
  return m_events.size();
}

}  // namespace lumo::call_core::bridge
