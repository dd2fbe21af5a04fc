// The text of a GLib error, for error values and log lines. Built only where GLib is found
// (the lumo_common_glib library).
#pragma once

#include <glib.h>

#include <string>

namespace lumo {

// The error's message; "unknown error" for no error or an error without a message.
[[nodiscard]] std::string gerror_text(const GError* error);

}  // namespace lumo
