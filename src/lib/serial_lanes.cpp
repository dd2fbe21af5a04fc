/*
 * A lane's map entry doubles as its running mark: post starts a runner only when it creates the
 * entry, and drain erases it under the same lock once the queue is empty, so no task is left
 * without a runner.
 */
#include "lib/serial_lanes.h"

namespace lumo::lib {

void SerialLanes::post(const std::string& lane, Task task, const Executor& executor) {
  {
    std::lock_guard lock(m_mutex);
    auto [found, inserted] = m_lanes.try_emplace(lane);
    found->second.push_back(std::move(task));
    if (!inserted)
      return;  // the lane's runner takes it in turn
  }
  executor([self = shared_from_this(), lane] { self->drain(lane); });
}

void SerialLanes::drain(const std::string& lane) {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(m_mutex);
      auto found = m_lanes.find(lane);
      if (found == m_lanes.end())
        return;
      if (found->second.empty()) {
        m_lanes.erase(found);
        return;
      }
      task = std::move(found->second.front());
      found->second.pop_front();
    }
    // Runs without the lock, so a task may itself post to this lane.
    task();
  }
}

std::size_t SerialLanes::busy_lanes() const {
  std::lock_guard lock(m_mutex);
  return m_lanes.size();
}

}  // namespace lumo::lib
