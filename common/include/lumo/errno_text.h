// The text of a POSIX error number, for error values and log lines.
#pragma once

#include <string>

namespace lumo {

// What the C library says of `code` (ENOENT: "No such file or directory"); a number it does not
// know reads as "Unknown error <code>".
[[nodiscard]] std::string errno_text(int code);

}  // namespace lumo
