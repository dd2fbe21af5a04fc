// The process-wide "the application is ending" flag.
//
// The runtime raises it when the application begins to exit; long blocking work (transfers in
// libcurl's progress callback, waits with a time-out) polls it and gives up, so that the blocking
// pool drains within a bounded time. It is never lowered while the application runs; `reset` is
// for processes that run more than one application in turn (tests).
#pragma once

namespace lumo::shutdown {

void request();
[[nodiscard]] bool requested();
void reset();

}  // namespace lumo::shutdown
