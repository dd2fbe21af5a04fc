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
  mutable std::mutex mutex_;
  std::uint64_t next_token_ = 0;
  std::map<std::uint64_t, Observer> observers_;
};

}  // namespace lumo::call_core::media
