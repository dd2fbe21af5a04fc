#include <fmt/format.h>

#include <mutex>

#include "lumo/framework/invoke.h"
#include "runtime/main_thread.h"

namespace lumo::framework {

struct Resolver::State {
  std::string command;
  std::mutex mutex;
  bool answered = false;
  Deliver deliver;

  // Hands the answer and the deliver function, with whatever it holds, to the main thread: the
  // posted task is its only owner, so what it holds (a web view's reply) ends there too.
  static void send(Deliver deliver, bool ok, Json value) {
    runtime::run_or_post_to_main(
        [deliver = std::move(deliver), ok, value = std::move(value)]() mutable {
          deliver(ok, std::move(value));
        });
  }

  void answer(bool ok, Json value) {
    Deliver taken;
    {
      std::lock_guard lock(mutex);
      if (answered)
        return;
      answered = true;
      taken = std::move(deliver);
      deliver = nullptr;
    }
    send(std::move(taken), ok, std::move(value));
  }

  ~State() {
    if (!answered && deliver) {
      send(std::move(deliver), false, fmt::format("Command {} ended without an answer", command));
    }
  }
};

Resolver::Resolver(std::string command, Deliver deliver) : m_state(std::make_shared<State>()) {
  m_state->command = std::move(command);
  m_state->deliver = std::move(deliver);
}

void Resolver::resolve(Json value) const {
  m_state->answer(true, std::move(value));
}

void Resolver::reject(Json error) const {
  m_state->answer(false, std::move(error));
}

bool Resolver::answered() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->answered;
}

}  // namespace lumo::framework
