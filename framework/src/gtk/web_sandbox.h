// The sandbox of the web processes: the processes that parse every page, image, video and
// document run inside bubblewrap, without the user's files (the database folder included). A
// machine where bubblewrap cannot start (no user namespaces) runs them without it, and the log
// says so; LUMO_WEB_SANDBOX=0 turns it off on purpose.
#pragma once

#include <webkit2/webkit2.h>

#include <future>
#include <string>
#include <string_view>

namespace lumo::framework::gtk {

enum class SandboxChoice { On, OffBySetting, Unavailable };

// What to do with the sandbox: `setting` is LUMO_WEB_SANDBOX (null when not set), `probe` the
// outcome of a trial start of bubblewrap (empty when it started, else why not).
[[nodiscard]] SandboxChoice sandbox_choice(const char* setting, std::string_view probe_failure);

// Starts bubblewrap once the way WebKit does for its web processes; empty when that worked,
// else why it did not. Blocks until that start ends.
[[nodiscard]] std::string probe_bubblewrap();

// probe_bubblewrap() on a thread of its own, begun as the run starts so that the trial start goes
// on beside the rest of the start-up instead of holding the main thread; nothing is started (an
// empty future) when LUMO_WEB_SANDBOX=0.
[[nodiscard]] std::shared_future<std::string> start_bubblewrap_probe();

// The log line of the decision, and whether it is a warning.
struct SandboxNote {
  bool warning = false;
  std::string line;
};

// Decides and applies the sandbox for `context`, before its first web process starts, with the
// outcome of `probe` (start_bubblewrap_probe(); probed here when it is empty); the note is for
// the log (written once the application's log is set up).
[[nodiscard]] SandboxNote apply_web_sandbox(WebKitWebContext* context,
                                            std::shared_future<std::string> probe);

}  // namespace lumo::framework::gtk
