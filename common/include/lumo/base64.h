// Standard Base64 (the RFC 4648 alphabet, padded).
#pragma once

#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo {

[[nodiscard]] std::string base64_encode(std::string_view bytes);

// Canonical input only: the length is a multiple of four, "=" only at the end, and the unused
// bits of the last symbol are zero. No white space is skipped. The error names what is wrong.
[[nodiscard]] Result<std::string> base64_decode(std::string_view text);

}  // namespace lumo
