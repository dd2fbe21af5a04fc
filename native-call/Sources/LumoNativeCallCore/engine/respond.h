// Turning a method's outcome into the response text, whatever happens inside the method.
#pragma once

#include <string>

#include "async/task.h"
#include "protocol/response.h"

namespace lumo::call_core::engine {

// Awaits `work` and encodes its outcome under `id`. An exception escaping the method becomes a
// failure response, so the waiting caller is always answered.
async::Task<std::string> respond(std::string id, async::Task<protocol::MethodOutcome> work);

}  // namespace lumo::call_core::engine
