// "This object will change" observers of a publication, participant or room.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace lumo::call_core::media {

class ChangeNotifier {
 public:
  using Observer = std::function<void()>;

  std::uint64_t add_observer(Observer observer);
  void remove_observer(std::uint64_t token);
  // Calls every observer; main thread.
  void notify() const;

 private:
  mutable std::mutex m_mutex;
  std::uint64_t m_next_token = 0;
  std::map<std::uint64_t, Observer> m_observers;
};

}  // namespace lumo::call_core::media
