// The extension rules of file names, as the download and upload code reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The last extension of a file name without its dot: "gz" for "a.tar.gz", none for "README",
// ".png" and "..", "" for "name.".
[[nodiscard]] std::optional<std::string_view> file_extension(std::string_view file_name);

// The file name without its last extension ("a.tar" for "a.tar.gz", ".png" for ".png").
[[nodiscard]] std::string_view file_stem(std::string_view file_name);

// A file name as the application shows it and saves it under: bytes that are not UTF-8 become
// U+FFFD; control characters (C0, DEL, C1) and the characters that turn the direction of text
// (U+200E, U+200F, U+061C, U+202A-U+202E, U+2066-U+2069) are left out, so "gpj.exe" written
// backwards cannot pass for a picture; a name longer than `max_bytes` is shortened at a
// character boundary, its extension kept when it is short enough to keep.
[[nodiscard]] std::string shown_file_name(std::string_view file_name, std::size_t max_bytes = 255);

}  // namespace lumo
