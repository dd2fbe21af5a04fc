#include "media/change_notifier.h"

#include <vector>

namespace lumo::call_core::media {

std::uint64_t ChangeNotifier::add_observer(Observer observer) {
  std::lock_guard lock(mutex_);
  const auto token = ++next_token_;
  observers_.emplace(token, std::move(observer));
  return token;
}

void ChangeNotifier::remove_observer(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void ChangeNotifier::notify() const {
  std::vector<Observer> snapshot;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, observer] : observers_) {
      snapshot.push_back(observer);
    }
  }
  for (const auto& observer : snapshot) {
    observer();
  }
}

}  // namespace lumo::call_core::media
