// UTF-8 and Unicode text helpers shared by every module: validation, code-point decoding and
// trimming of Unicode white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::text {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes the code point at `offset` and advances it. An invalid sequence yields nullopt and
// advances by one byte, so every malformed byte counts as one character.
[[nodiscard]] std::optional<char32_t> next_code_point(std::string_view text, std::size_t& offset);

// White space as Unicode defines it (the White_Space property).
[[nodiscard]] bool is_unicode_white_space(char32_t c);

// `text` without leading and trailing Unicode white space.
[[nodiscard]] std::string_view trim_unicode(std::string_view text);

// `bytes` as UTF-8, each byte that starts no valid sequence replaced with U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace lumo::text
