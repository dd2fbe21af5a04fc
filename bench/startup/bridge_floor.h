// The floor of the mini-app bridge round trip: bare WebKitGTK doing the bridge's message path and
// nothing else. A child view's script message is held, its text goes to the main view as the
// answer of the main page's waiting message, the main page answers it with a message of its own
// (answered at once) and waits again, and the child's message is then answered with that text:
// the six WebKit messages of one bridge round trip, without the framework's checks, records and
// JSON trees.
#pragma once

#include <functional>
#include <string>

namespace lumo::bench {

// Runs the two views until `on_report` has taken the child page's report. `on_call` runs as each
// of the child's calls arrives.
int run_bridge_floor(const std::function<void()>& on_call,
                     const std::function<void(const std::string& report)>& on_report);

}  // namespace lumo::bench
