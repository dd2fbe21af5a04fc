// Text and byte encodings shared by the desktop services: lossy UTF-8 and standard Base64.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::http {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid sequence with U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// Standard alphabet, padded.
[[nodiscard]] std::string base64_encode(std::string_view bytes);

// Standard alphabet with canonical padding: the length is a multiple of four, "=" only at the
// end, and the unused bits of the last symbol are zero. No white space is skipped.
[[nodiscard]] Result<std::string> base64_decode(std::string_view text);

}  // namespace lumo::http
