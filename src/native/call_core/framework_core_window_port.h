// The request channel's window port on the running framework's GTK windows.
#pragma once

#include <memory>

#include "lumo/framework/app_handle.h"
#include "native/call_core/core_window_port.h"

namespace lumo::native::call_core {

[[nodiscard]] std::unique_ptr<CoreWindowPort> make_framework_core_window_port(
    const framework::AppHandle& app);

}  // namespace lumo::native::call_core
