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

  // Hands the answer (and the deliver function with whatever it holds) to the main thread. The
  // task is the only holder: what the deliver function keeps (a web view's reply) must not be
  // released on the answering thread after the main thread has run it.
  static void send(Deliver deliver, bool ok, Json value) {
    auto shared = std::make_shared<Deliver>(std::move(deliver));
    runtime::run_or_post_to_main(
        [shared = std::move(shared), ok, value = std::move(value)]() mutable {
          (*shared)(ok, std::move(value));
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
