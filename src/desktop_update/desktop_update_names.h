// File-name rules of downloaded files: forbidden characters, trimming, URL-derived names and
// the extension rules shared by the download and update code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo::desktop_update {

// Control characters U+0000-U+001F and U+007F-U+009F, and " * / : < > ? \ |.
[[nodiscard]] bool is_forbidden_file_name_char(char32_t c);

// Replaces each forbidden character with "_", one for one. Bytes that are not UTF-8 count as
// forbidden characters.
[[nodiscard]] std::string replace_forbidden_chars(std::string_view text);

// Removes leading and trailing Unicode white space.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Removes leading and trailing characters found in `set` (ASCII only).
[[nodiscard]] std::string_view trim_chars(std::string_view text, std::string_view set);

// The last extension of a file name without its dot: "gz" for "a.tar.gz", none for "README"
// and ".png", "" for "name.".
[[nodiscard]] std::optional<std::string_view> file_extension(std::string_view file_name);
// The file name without its last extension ("a.tar" for "a.tar.gz", ".png" for ".png").
[[nodiscard]] std::string_view file_stem(std::string_view file_name);

// Forbidden characters replaced, white space then dots trimmed; "attachment.bin" when empty.
[[nodiscard]] std::string sanitize_attachment_file_name(std::string_view name);

// "%" with two hexadecimal digits becomes that byte, everything else is copied; the bytes are
// read as UTF-8 with invalid sequences replaced by U+FFFD.
[[nodiscard]] std::string decode_url_component(std::string_view text);

// The saved name of "download_attachment_to_downloads": the given name when it sanitises to
// something other than "attachment.bin", else the URL's decoded last segment when it has a
// dot, else "attachment.bin".
[[nodiscard]] std::string attachment_file_name(std::string_view url,
                                               const std::optional<std::string>& file_name);

}  // namespace lumo::desktop_update
