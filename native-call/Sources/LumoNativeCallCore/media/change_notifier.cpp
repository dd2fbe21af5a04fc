/*
 * Keeps callbacks under rising tokens and calls them in the order they were added.
 */
#include "media/change_notifier.h"

#include <vector>

namespace lumo::call_core::media {

std::uint64_t ChangeNotifier::add_observer(Observer observer) {
  std::lock_guard lock(m_mutex);
  const auto token = ++m_next_token;
  m_observers.emplace(token, std::move(observer));
  return token;
}

void ChangeNotifier::remove_observer(std::uint64_t token) {
  std::lock_guard lock(m_mutex);
  m_observers.erase(token);
}

void ChangeNotifier::notify() const {
  // Observers run from a copy, without the lock, so they may add or remove observers themselves.
  // One removed during a round is still called in it.
  std::vector<Observer> snapshot;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [token, observer] : m_observers) {
      snapshot.push_back(observer);
    }
  }
  for (const auto& observer : snapshot) {
    observer();
  }
}

}  // namespace lumo::call_core::media
