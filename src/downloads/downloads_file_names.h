// File-name rules of downloaded files: forbidden characters, trimming, URL-derived names and
// the rules of "download_attachment_to_downloads".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo::downloads {

// Control characters U+0000-U+001F and U+007F-U+009F, and " * / : < > ? \ |.
[[nodiscard]] bool is_forbidden_file_name_char(char32_t c);

// Replaces each forbidden character with "_", one for one. Bytes that are not UTF-8 count as
// forbidden characters.
[[nodiscard]] std::string replace_forbidden_chars(std::string_view text);

// Removes leading and trailing characters found in `set` (ASCII only).
[[nodiscard]] std::string_view trim_chars(std::string_view text, std::string_view set);

// Forbidden characters replaced, white space then dots trimmed; "attachment.bin" when empty.
[[nodiscard]] std::string sanitize_attachment_file_name(std::string_view name);

// A URL's path segment as text: percent escapes decoded, then read as UTF-8 with invalid
// sequences replaced by U+FFFD.
[[nodiscard]] std::string decode_url_component(std::string_view text);

// The saved name of "download_attachment_to_downloads": the given name when it sanitises to
// something other than "attachment.bin", else the URL's decoded last segment when it has a
// dot, else "attachment.bin".
[[nodiscard]] std::string attachment_file_name(std::string_view url,
                                               const std::optional<std::string>& file_name);

}  // namespace lumo::downloads
