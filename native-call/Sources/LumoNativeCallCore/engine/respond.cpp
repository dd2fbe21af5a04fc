/*
 * Awaits a method's task inside a try block and turns its outcome, or an exception leaving it,
 * into one encoded response. The handlers only log and store an error, so encoding happens in one
 * place after them.
 */
#include "engine/respond.h"

#include <exception>

#include "diagnostics/log.h"

namespace lumo::call_core::engine {

async::Task<std::string> respond(std::string id, async::Task<protocol::MethodOutcome> work) {
  protocol::MethodOutcome outcome;
  try {
    outcome = co_await work;
  } catch (const std::exception& error) {
    diagnostics::log_warn(
        std::string("[NativeCallCore] phase=handle event=method_exception what=") + error.what());
    outcome = std::unexpected(std::string("native call method failed: ") + error.what());
  } catch (...) {
    diagnostics::log_warn("[NativeCallCore] phase=handle event=method_exception");
    outcome = std::unexpected(std::string("native call method failed"));
  }
  co_return protocol::encode_response(id, outcome);
}

}  // namespace lumo::call_core::engine
