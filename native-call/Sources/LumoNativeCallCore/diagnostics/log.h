// Diagnostic lines of the call library: "[NativeCallCore] key=value ...", through GLib's log
// under the domain "app_lib::native::call_core". Never pass a room token here.
#pragma once

#include <string_view>

namespace lumo::call_core::diagnostics {

inline constexpr const char* kLogDomain = "app_lib::native::call_core";

void log_info(std::string_view line);
void log_warn(std::string_view line);

}  // namespace lumo::call_core::diagnostics
