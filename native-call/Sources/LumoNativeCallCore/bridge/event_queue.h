// The lock-guarded queue of room events waiting for "drainEvents". It holds at most `capacity`
// records; when full, the oldest record is dropped and a log line says so.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "protocol/records.h"

namespace lumo::call_core::bridge {

inline constexpr std::size_t kDefaultEventQueueCapacity = 10000;

class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity = kDefaultEventQueueCapacity);

  void push(protocol::NativeCallCoreEventPayload record);
  // Takes every record, oldest first, and leaves the queue empty.
  [[nodiscard]] std::vector<protocol::NativeCallCoreEventPayload> take_all();
  void clear();
  [[nodiscard]] std::size_t size() const;

 private:
  const std::size_t m_capacity;
  mutable std::mutex m_lock;
  std::deque<protocol::NativeCallCoreEventPayload> m_events;
  std::size_t m_dropped_since_drain = 0;
};

}  // namespace lumo::call_core::bridge
