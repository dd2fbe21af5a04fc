/*
 * Splits file names at their last dot and prepares names for display. `shown_file_name` makes the
 * bytes valid UTF-8, drops unwanted characters, and shortens the result last, so the byte limit
 * applies to what is really shown.
 */
#include "lumo/file_name.h"

#include "lumo/text.h"

namespace lumo {

std::optional<std::string_view> file_extension(std::string_view file_name) {
  if (file_name == "..")
    return std::nullopt;
  const auto dot = file_name.rfind('.');
  // A leading dot doesn't start an extension: ".profile" has none, "a.tar.gz" has "gz", and
  // "name." has an empty one.
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string_view file_stem(std::string_view file_name) {
  if (file_name == "..")
    return file_name;
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return file_name;
  return file_name.substr(0, dot);
}

namespace {

// Control characters, and the Unicode direction controls that can make a name display in a
// different order.
bool left_out(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The longest prefix of valid UTF-8 `text` that fits in `max_bytes`, ending on a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes)
    return text;
  std::size_t end = max_bytes;
  // A continuation byte at the cut means a character would be split, so the cut moves back to that
  // character's start. `text[end]` exists because the text is longer than `max_bytes`.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

}  // namespace

std::string shown_file_name(std::string_view file_name, std::size_t max_bytes) {
  const std::string valid = text::utf8_lossy(file_name);
  std::string clean;
  clean.reserve(valid.size());
  std::size_t offset = 0;
  while (offset < valid.size()) {
    const std::size_t start = offset;
    const auto c = text::next_code_point(valid, offset);
    if (c && !left_out(*c))
      clean.append(valid, start, offset - start);
  }
  if (clean.size() <= max_bytes)
    return clean;
  // The extension stays when it leaves room for a stem; the stem gives way.
  const auto extension = file_extension(clean);
  const std::size_t kept = extension ? extension->size() + 1 : 0;
  // The extension with its dot may take at most half the room. ".jpeg" takes 5 bytes, so it is
  // kept at a limit of 10 but not at 9.
  if (kept == 0 || kept * 2 > max_bytes)
    return std::string(utf8_prefix(clean, max_bytes));
  std::string out(utf8_prefix(file_stem(clean), max_bytes - kept));
  out += '.';
  out += *extension;
  return out;
}

}  // namespace lumo
