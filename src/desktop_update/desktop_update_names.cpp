/*
 * Turns a suggested name or a URL into a usable file name, and splits names into stem and
 * extension. attachment_file_name tries the suggestion first, then the last path segment of the
 * URL, then a fixed fallback, cleaning each candidate with sanitize_attachment_file_name. Cleaning
 * and white space trimming step through the text by code point, so a multi-byte character is kept
 * or replaced as a whole. The trimming and splitting functions return views into their argument,
 * which must outlive them.
 */
#include "desktop_update/desktop_update_names.h"

#include "http/http_encoding.h"

namespace lumo::desktop_update {
namespace {

constexpr std::string_view kFallbackName = "attachment.bin";

// Decodes one code point at `at` (advancing it); invalid bytes decode as U+FFFD, one byte each.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte announces the length; 0 marks a continuation byte, which cannot start a
  // character. Overlong or otherwise malformed sequences are left to the validity check below.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size() || !http::is_valid_utf8(text.substr(at, length))) {
    ++at;
    return 0xFFFD;
  }
  // The lead byte's payload bits come first, then six bits per continuation byte: E3 80 80 starts
  // as 3, becomes 0xC0 and ends as 0x3000, the ideographic space.
  char32_t c = length == 1   ? lead
               : length == 2 ? (lead & 0x1F)
               : length == 3 ? (lead & 0x0F)
                             : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += length;
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// Covers the control characters and the punctuation that Windows reserves in file names; the slash
// is also the separator on Linux.
bool is_forbidden_file_name_char(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
    return true;
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

std::string replace_forbidden_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t c = next_code_point(text, at);
    // A real U+FFFD in the text takes three bytes and is kept. Only a failed decode yields it
    // after a single byte, so "a", FF, "b" becomes "a_b".
    if (c == 0xFFFD && at - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      out.push_back('_');
    } else if (is_forbidden_file_name_char(c)) {
      out.push_back('_');
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  // Leading.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    if (!is_white_space(next_code_point(text, next)))
      break;
    at = next;
  }
  text.remove_prefix(at);
  // Trailing: walk back to the start of each code point.
  while (!text.empty()) {
    // Steps back over at most three continuation bytes, since a character has no more than four
    // bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           text.size() - start < 4)
      --start;
    std::size_t probe = start;
    const char32_t c = next_code_point(text, probe);
    // If decoding does not end exactly at the end of the text, the last bytes are no complete
    // character and trimming stops.
    if (probe != text.size() || !is_white_space(c))
      break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// Compares single bytes, so `set` should hold ASCII characters only.
std::string_view trim_chars(std::string_view text, std::string_view set) {
  while (!text.empty() && set.find(text.front()) != std::string_view::npos)
    text.remove_prefix(1);
  while (!text.empty() && set.find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  return text;
}

// "a.tar.gz" gives "gz" and ".profile" gives none, as its only dot is the first character. "name."
// gives an empty extension, which differs from none.
std::optional<std::string_view> file_extension(std::string_view file_name) {
  if (file_name == "..")
    return std::nullopt;
  const auto dot = file_name.rfind('.');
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

// Replacement comes first, so a leading tab turns into "_" and is not trimmed. Spaces go before
// dots: " ..report.pdf. " becomes "report.pdf", while ".." trims to nothing and takes the fallback
// name.
std::string sanitize_attachment_file_name(std::string_view name) {
  const std::string replaced = replace_forbidden_chars(name);
  const std::string_view trimmed = trim_chars(trim_white_space(replaced), ".");
  if (trimmed.empty())
    return std::string(kFallbackName);
  return std::string(trimmed);
}

// All bytes are collected before the UTF-8 repair, because one character may be spread over
// several escapes. Incomplete or non-hex escapes such as "%4" or "%zz" are copied unchanged, and
// "+" stays a plus sign.
std::string decode_url_component(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return http::utf8_lossy(bytes);
}

std::string attachment_file_name(std::string_view url,
                                 const std::optional<std::string>& file_name) {
  if (file_name) {
    std::string given = sanitize_attachment_file_name(*file_name);
    // A suggestion that cleans to the fallback name, even one literally spelled so, gives the URL
    // a chance to supply something better.
    if (given != kFallbackName)
      return given;
  }
  std::string_view rest = url;
  // When the mark is absent, find returns npos and substr keeps the whole text.
  rest = rest.substr(0, rest.find('?'));
  rest = rest.substr(0, rest.find('#'));
  if (const auto slash = rest.rfind('/'); slash != std::string_view::npos)
    rest.remove_prefix(slash + 1);
  // Decoding follows the split, so an escaped slash does not count as a separator:
  // "/files/a%2Fb.pdf" yields "a/b.pdf", cleaned to "a_b.pdf".
  std::string from_url = sanitize_attachment_file_name(decode_url_component(rest));
  // A segment without a dot, such as "download" in "/files/download?id=1", is not taken for a file
  // name.
  if (from_url.find('.') != std::string::npos)
    return from_url;
  return std::string(kFallbackName);
}

}  // namespace lumo::desktop_update
