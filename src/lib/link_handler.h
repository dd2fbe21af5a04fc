// Links opened by the desktop: at start the application writes or refreshes its desktop entry in
// the user's applications folder and becomes the handler of its link schemes (unless the user
// chose another), so that `gio open lumo://…` reaches the running instance as a deep link.
#pragma once

#include <string_view>

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::app_lib {

// The entry as the application ships it (frontend/shell/lumo-desktop.desktop).
std::string_view desktop_entry_template();

// Starts the registration on the blocking pool; its outcome goes to the log.
Result<void> register_link_handler(const framework::AppHandle& app);

}  // namespace lumo::app_lib
