// Tasks that must not overtake each other: each lane runs its tasks one at a time, in the order
// they were posted, on whatever executor the poster names. Lanes are independent, and an idle
// lane holds no thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumo::lib {

class SerialLanes : public std::enable_shared_from_this<SerialLanes> {
 public:
  using Task = std::function<void()>;
  using Executor = std::function<void(Task)>;

  // Runs `task` through `executor` once every earlier task of `lane` has finished.
  void post(const std::string& lane, Task task, const Executor& executor);

  // How many lanes have work queued or running.
  [[nodiscard]] std::size_t busy_lanes() const;

 private:
  void drain(const std::string& lane);

  mutable std::mutex m_mutex;
  std::unordered_map<std::string, std::deque<Task>> m_lanes;  // present while the lane runs
};

}  // namespace lumo::lib
