// The executable's one entry: builds the application and runs it until the process ends.
#pragma once

#include <string_view>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::app_lib {

// Log target of start-up and the handlers.
inline constexpr std::string_view kLogTarget = "app_lib";

// Builds the framework application (plugins, setup hook, handlers, command dispatcher) and runs
// its event loop on the calling thread. Returns the process exit status.
int run(int argc, char** argv);

// The setup hook's steps, in the order they run. A step that fails ends start-up with its text.
struct SetupStep {
  std::string_view name;
  Result<void> (*run)(const framework::AppHandle& app);
};
[[nodiscard]] const std::vector<SetupStep>& setup_steps();

// Parses the payload of "deep-link://new-url": a JSON array of URL texts, white space around it
// allowed. Anything else gives no value.
[[nodiscard]] bool is_deep_link_payload(std::string_view payload);

}  // namespace lumo::app_lib
