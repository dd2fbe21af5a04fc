// Per-application directories from the XDG base directories and the identifier.
#pragma once

#include <string_view>

#include "lumo/framework/app_handle.h"

namespace lumo::framework {

// The directories as GLib reports them ($XDG_DATA_HOME etc., with the XDG defaults).
Paths paths_for(std::string_view identifier);

}  // namespace lumo::framework
