// The executable's one entry: builds the application and runs it until the process ends.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "lumo/framework/app.h"
#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::app_lib {

// Log target of start-up and the handlers.
inline constexpr std::string_view kLogTarget = "app_lib";

// Builds the framework application (plugins, setup hook, handlers, command dispatcher) and runs
// its event loop on the calling thread. Returns the process exit status.
int run(int argc, char** argv);

// Registers the application's plugins on `app`, in the order they are set up.
void add_plugins(framework::App& app);

// The setup hook's steps, in the order they run. A step that fails ends start-up with its text.
struct SetupStep {
  std::string_view name;
  Result<void> (*run)(const framework::AppHandle& app);
};
[[nodiscard]] const std::vector<SetupStep>& setup_steps();
// The steps that wait until the main window has drawn its first screen
// (AppHandle::after_first_screen), in the order they run. A step that fails ends the run as a
// failed setup step does.
[[nodiscard]] const std::vector<SetupStep>& after_first_screen_steps();
// The run ends cleanly (the loop has ended): the marker the setup left goes, so the next start
// does not take this run for one that died.
void end_run(const framework::AppHandle& app);
// How long from the start the main page may take to report its first screen before the work kept
// back for it runs anyway (a generous bound: the page reports on every path it can take).
inline constexpr std::chrono::milliseconds kFirstScreenFallback{15000};

// Reads the payload of "deep-link://new-url": a JSON array of URL texts, white space around it
// allowed. `urls` holds the entries that are URLs of one of `schemes`, `ignored` how many other
// entries there were; a payload that is not such an array fails.
struct DeepLinkPayload {
  std::vector<std::string> urls;
  std::size_t ignored = 0;
};
[[nodiscard]] Result<DeepLinkPayload> read_deep_link_payload(
    std::string_view payload, const std::vector<std::string>& schemes);

}  // namespace lumo::app_lib
