// Text helpers of the database module: UTF-8 checks, Unicode trimming and quoted paths for logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::db {

bool is_valid_utf8(std::string_view bytes);

// Decodes the code point at `offset` and advances it. An invalid sequence yields nullopt and
// advances by one byte, so every malformed byte counts as one character.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& offset);

// White space as Unicode defines it (the White_Space property).
bool is_unicode_white_space(char32_t c);

// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text);

// A text in double quotes with backslash escapes for quotes, backslashes and control characters,
// the way paths are written into log lines and error texts.
std::string quote(std::string_view text);
std::string quote(const std::filesystem::path& path);

}  // namespace lumo::db
