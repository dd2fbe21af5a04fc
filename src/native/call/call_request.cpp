/*
 * Makes one library request and sorts its outcome into a result or a logged error text, with the
 * wording chosen by the kind of failure.
 */
#include "native/call/call_request.h"

#include "logging/logging.h"

namespace lumo::native::call {

Result<Json> request_core(const call_core::CoreChannel& channel, call_core::CoreWindowPort& windows,
                          std::string_view method, call_core::CoreParams params) {
  auto result = call_core::request(channel, windows, method, std::move(params));
  if (result)
    return std::move(*result);
  auto& error = result.error();
  if (error.kind == call_core::CoreRequestError::Kind::Unavailable) {
    logging::error(kLogTarget, "[NativeCall] core unavailable method={} error={}", method,
                   error.text);
    return fail(std::string(kReinstallPrefix) + error.text);
  }
  // Every kind other than Unavailable ends up here. Logging comes first because the return moves
  // `error.text` away.
  logging::warn(kLogTarget, "[NativeCall] core command failed method={} error={}", method,
                error.text);
  return fail(std::move(error.text));
}

}  // namespace lumo::native::call
