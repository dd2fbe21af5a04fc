// Standard reason phrases of HTTP status codes.
#pragma once

#include <string>
#include <string_view>

namespace lumo::http {

// The registered phrase for `code` ("OK", "Not Found", ...), or "" for a code without one.
[[nodiscard]] std::string_view reason_phrase(long code);

// "404 Not Found"; just the number for a code without a phrase.
[[nodiscard]] std::string status_with_reason(long code);

}  // namespace lumo::http
