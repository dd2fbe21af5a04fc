// UTF-8 checks for texts crossing the C interface.
#pragma once

#include <string>
#include <string_view>

namespace lumo::call_core::protocol {

// Decodes `bytes` as UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
[[nodiscard]] std::string sanitize_utf8(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

}  // namespace lumo::call_core::protocol
