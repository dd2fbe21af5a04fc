// Standard Base64 (RFC 4648 alphabet with padding), as database values cross the command channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo::db {

std::string base64_encode(std::string_view bytes);

// Decodes canonical standard Base64: the padding must be present and exact, no white space, and
// the unused bits of the last group must be zero. Anything else yields nullopt.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace lumo::db
