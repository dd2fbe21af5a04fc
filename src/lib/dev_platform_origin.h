// Where the front end of a test or development build finds the loopback dev platform server: its
// default port, or the origin the environment names at run time (LUMO_DEV_PLATFORM_ORIGIN), so
// that several runs, each with a server of its own, can go on side by side. Production builds
// register no such plugin and their front end ignores the value.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lumo/framework/plugin.h"
#include "lumo/result.h"

namespace lumo::app_lib {

inline constexpr const char* kDevPlatformOriginVariable = "LUMO_DEV_PLATFORM_ORIGIN";

// `value` when it is a loopback http origin: "http://127.0.0.1:<port>" or
// "http://localhost:<port>", port 1 to 65535, nothing after it; otherwise the reason it is not.
[[nodiscard]] Result<std::string> read_dev_platform_origin(std::string_view value);

// The page script that hands `origin` (as read_dev_platform_origin answers it) to the front end
// of a top-level document (window.__LUMO_DEV_PLATFORM_ORIGIN__, read-only).
[[nodiscard]] std::string dev_platform_origin_script(std::string_view origin);

// The plugin for the variable's `value` (null when it is not set: no script). A value that is no
// loopback origin fails the plugin's setup, so start-up stops and says why.
[[nodiscard]] std::unique_ptr<framework::Plugin> dev_platform_origin_plugin(const char* value);

}  // namespace lumo::app_lib
