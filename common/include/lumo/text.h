// UTF-8 and Unicode text helpers shared by every module: validation, code-point decoding, lossy
// decoding, trimming of Unicode white space, ASCII case and percent escapes.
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

// `bytes` as UTF-8, each maximal invalid subpart (the longest start of a valid sequence, or
// one byte) replaced with one U+FFFD: "a\xE8\xAA" -> "a\uFFFD".
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// `bytes` as UTF-8, each byte that starts no valid sequence replaced with its own U+FFFD:
// "a\xE8\xAA" -> "a\uFFFD\uFFFD".
[[nodiscard]] std::string utf8_lossy_per_byte(std::string_view bytes);

// A-Z lowered, every other byte as it is.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// 0-15 for 0-9, a-f and A-F; -1 for any other character.
[[nodiscard]] int hex_digit_value(char c);

// "%" followed by two hexadecimal digits becomes that byte; everything else, a broken escape
// included, is copied as it is. The answer is bytes, not necessarily UTF-8.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace lumo::text
