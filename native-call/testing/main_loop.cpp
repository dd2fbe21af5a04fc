/*
 * Lets tests drive asynchronous work by iterating the GLib default context on the calling thread
 * until a condition holds. run_command starts the engine's task directly, while
 * execute_from_worker goes through the blocking execute call.
 */
#include "main_loop.h"

#include <glib.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "async/task.h"
#include "capi/command_execution.h"
#include "media/client_queue.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace lumo::call_core::testkit {

void pump_main_loop() {
  media::ClientQueue::shared().flush();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void run_main_loop_until(const std::function<bool()>& done) {
  while (!done()) {
    // Blocks until something is dispatched or wakes the context, so whatever makes done true must
    // also do one of these.
    g_main_context_iteration(nullptr, TRUE);
  }
}

std::string run_command(engine::NativeCallCoreEngine& engine, const std::string& command_json) {
  auto command = protocol::parse_command(command_json);
  if (!command) {
    throw std::invalid_argument("not a command record: " + command_json);
  }
  std::optional<std::string> answer;
  async::start_detached<std::string>(
      engine.handle(std::move(*command)), [&answer](std::string text) { answer = std::move(text); },
      [](std::exception_ptr) { return std::string(protocol::kEncodeFailed); });
  // The callback writes to the local answer, so this frame must stay until it has run.
  run_main_loop_until([&] { return answer.has_value(); });
  return *answer;
}

std::string execute_from_worker(const char* command_json) {
  std::string answer;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    answer = capi::lumoNativeCallCoreExecute(command_json);
    // Stored before the wakeup; otherwise the loop could wake, see false and block again.
    finished.store(true);
    g_main_context_wakeup(nullptr);
  });
  run_main_loop_until([&] { return finished.load(); });
  worker.join();
  return answer;
}

}  // namespace lumo::call_core::testkit
