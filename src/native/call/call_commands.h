// The thirteen "native_call_" commands: each reads its arguments, writes its diagnostic line,
// sends one library method through `request_core` and answers null or the library's result as
// the executable's own records. They keep no state: the call lives in the library.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "lib/commands/command.h"
#include "native/call_core/core_request.h"

namespace lumo::native::call {

// What the commands call through: the window port of the calling application and a library
// channel (the process-wide one in the application).
struct CallBackend {
  std::function<std::unique_ptr<call_core::CoreWindowPort>(const framework::AppHandle&)> windows;
  call_core::CoreChannel channel;
};

[[nodiscard]] std::vector<lib::Command> call_commands(CallBackend backend);

// The commands as the application registers them: the framework's windows, CORE_LIBRARY and
// REQUEST_ID (call_commands_app.cpp).
[[nodiscard]] std::vector<lib::Command> call_commands();

// How the join line shows an optional value: None, Some(true), Some("a\"b").
[[nodiscard]] std::string option_text(const std::optional<bool>& value);
[[nodiscard]] std::string option_text(const std::optional<std::string>& value);

}  // namespace lumo::native::call
