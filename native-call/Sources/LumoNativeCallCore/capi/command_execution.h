// lumoNativeCallCoreExecute: one command from the C interface to the engine on the main thread
// and back, with the fixed answers for commands that cannot reach it.
#pragma once

#include <string>

namespace lumo::call_core::capi {

// Answers the JSON text of one response record. Blocks the calling thread until the main thread
// has run the command; a call from the main thread is refused instead.
[[nodiscard]] std::string lumoNativeCallCoreExecute(const char* command_json);

}  // namespace lumo::call_core::capi
