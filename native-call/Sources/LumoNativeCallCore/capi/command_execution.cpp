/*
 * Carries a command from a calling thread to the engine on the main thread and blocks until the
 * answer text is ready. Input that is null or cannot be parsed is answered at once with a fixed
 * text, since there is no command id to reply to.
 */
#include "capi/command_execution.h"

#include <memory>
#include <semaphore>
#include <utility>

#include "async/task.h"
#include "engine/runtime.h"
#include "mainloop/main_thread.h"
#include "protocol/command.h"
#include "protocol/response.h"
#include "protocol/utf8.h"

namespace lumo::call_core::capi {
namespace {

// Written once by the main-thread task; read by the caller after the semaphore wakes it.
struct ResponseBox {
  std::string value;
};

}  // namespace

std::string lumoNativeCallCoreExecute(const char* command_json) {
  if (command_json == nullptr) {
    return std::string(protocol::kCommandJsonRequired);
  }
  auto command = protocol::parse_command(protocol::sanitize_utf8(command_json));
  if (!command) {
    return std::string(protocol::kInvalidCommandJson);
  }
  // Waiting here on the main thread would block the very thread that has to run the posted task,
  // so the wait would never end.
  if (mainloop::is_main_thread()) {
    return protocol::encode_response(
        command->id, std::unexpected(std::string(protocol::kMainThreadCallNotSupported)));
  }

  // Shared ownership keeps the box and semaphore alive for the callbacks, whichever side finishes
  // last.
  auto box = std::make_shared<ResponseBox>();
  auto semaphore = std::make_shared<std::counting_semaphore<>>(0);
  mainloop::post([command = std::move(*command), box, semaphore]() mutable {
    // Copied first, because the command is moved into the engine below and the failure answer
    // still needs its id.
    const auto id = command.id;
    auto& engine = engine::NativeCallCoreRuntime::shared();
    async::start_detached<std::string>(
        engine.handle(std::move(command)),
        [box, semaphore](std::string text) {
          box->value = std::move(text);
          semaphore->release();
        },
        [id](std::exception_ptr) {
          return protocol::encode_response(id, std::unexpected(std::string("native call failed")));
        });
  });
  // There is no time limit: the caller waits as long as the command takes. The release after the
  // write makes the value visible here.
  semaphore->acquire();
  return std::move(box->value);
}

}  // namespace lumo::call_core::capi
