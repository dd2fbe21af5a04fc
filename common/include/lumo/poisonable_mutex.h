// A mutex that remembers a holder that left by an exception: the state it guards may be half
// changed, so every later lock is refused. A poisoned mutex stays poisoned.
//
//   auto lock = slot.mutex.lock();
//   if (!lock) return fail("poisoned lock: another task failed inside");
#pragma once

#include <exception>
#include <mutex>
#include <optional>

namespace lumo {

class PoisonableMutex {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions_at_entry)
        m_owner->m_poisoned = true;
    }

   private:
    friend class PoisonableMutex;
    Lock(PoisonableMutex& owner, std::unique_lock<std::mutex> lock)
        : m_owner(&owner),
          m_lock(std::move(lock)),
          m_exceptions_at_entry(std::uncaught_exceptions()) {}

    PoisonableMutex* m_owner;
    std::unique_lock<std::mutex> m_lock;
    int m_exceptions_at_entry;
  };

  // Waits for the mutex; no value when an earlier holder left it poisoned.
  [[nodiscard]] std::optional<Lock> lock() {
    std::unique_lock guard(m_mutex);
    if (m_poisoned)
      return std::nullopt;
    return Lock(*this, std::move(guard));
  }

  [[nodiscard]] bool poisoned() {
    std::lock_guard guard(m_mutex);
    return m_poisoned;
  }

 private:
  std::mutex m_mutex;
  bool m_poisoned = false;  // guarded by m_mutex
};

}  // namespace lumo
