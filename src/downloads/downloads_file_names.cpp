/*
 * Turns given names and URL segments into single file names without separators or control
 * characters. attachment_file_name ties the steps together: it cleans the given name and, if
 * nothing useful remains, takes the last part of the URL.
 */
#include "downloads/downloads_file_names.h"

#include "lumo/text.h"

namespace lumo::downloads {
namespace {

constexpr std::string_view kFallbackName = "attachment.bin";

}  // namespace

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
    // next_code_point moves `at` past what it read, so start to `at` is the character's own bytes,
    // copied unchanged.
    const auto c = text::next_code_point(text, at);
    if (!c || is_forbidden_file_name_char(*c))
      out.push_back('_');
    else
      out.append(text.substr(start, at - start));
  }
  return out;
}

std::string_view trim_chars(std::string_view text, std::string_view set) {
  while (!text.empty() && set.find(text.front()) != std::string_view::npos)
    text.remove_prefix(1);
  while (!text.empty() && set.find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  return text;
}

// Trimming dots also means that "..", which would name the parent folder, becomes the fallback,
// and ".profile" becomes "profile".
std::string sanitize_attachment_file_name(std::string_view name) {
  const std::string replaced = replace_forbidden_chars(name);
  const std::string_view trimmed = trim_chars(text::trim_unicode(replaced), ".");
  if (trimmed.empty())
    return std::string(kFallbackName);
  return std::string(trimmed);
}

std::string decode_url_component(std::string_view text) {
  return text::utf8_lossy(text::percent_decode(text));
}

std::string attachment_file_name(std::string_view url,
                                 const std::optional<std::string>& file_name) {
  if (file_name) {
    std::string given = sanitize_attachment_file_name(*file_name);
    if (given != kFallbackName)
      return given;
  }
  // The query and fragment are cut before the last slash is sought, as they may contain slashes.
  // Decoding comes after the cut, so "a%2Fb.txt" stays one segment and is saved as "a_b.txt".
  std::string_view rest = url;
  rest = rest.substr(0, rest.find('?'));
  rest = rest.substr(0, rest.find('#'));
  if (const auto slash = rest.rfind('/'); slash != std::string_view::npos)
    rest.remove_prefix(slash + 1);
  std::string from_url = sanitize_attachment_file_name(decode_url_component(rest));
  if (from_url.find('.') != std::string::npos)
    return from_url;
  return std::string(kFallbackName);
}

}  // namespace lumo::downloads
