// Builds the generated application context on a dedicated thread with an 8 MiB stack.
#pragma once

#include <cstddef>
#include <functional>

#include "lumo/framework/context.h"

namespace lumo::app_lib {

inline constexpr std::size_t kContextThreadStackBytes = 8u * 1024u * 1024u;

// Runs `build` on its own thread and waits for it. Stops the process when the thread cannot be
// created ("unable to create thread with 8MiB stack"), or with status 101 when building fails.
framework::AppContext build_context_on_large_stack(
    const std::function<Result<framework::AppContext>()>& build);

}  // namespace lumo::app_lib
