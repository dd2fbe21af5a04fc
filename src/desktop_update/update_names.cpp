/*
 * Derives a package file name from a URL, or from the version when the URL offers none, and tests
 * for the .deb ending.
 */
#include "desktop_update/update_names.h"

#include "downloads/downloads_file_names.h"
#include "lumo/text.h"

namespace lumo::desktop_update {

std::string sanitize_file_name(std::string_view text) {
  // The text is UTF-8: a character's continuation bytes fold into the "_" of its first byte.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes have the top bits 10. "é" is C3 A9: C3 gives "_", A9 is skipped.
    if ((byte & 0xC0) == 0x80)
      continue;
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
    out.push_back(kept ? c : '_');
  }
  // Dots go first, then underscores: "._a_." becomes "_a_", then "a".
  const std::string_view trimmed = downloads::trim_chars(downloads::trim_chars(out, "."), "_");
  return trimmed.empty() ? std::string("LumoDesktop-installer") : std::string(trimmed);
}

std::string update_file_name(std::string_view url, std::string_view version) {
  std::string_view text = url.substr(0, url.find('?'));
  text = text.substr(0, text.find('#'));
  if (const auto slash = text.rfind('/'); slash != std::string_view::npos)
    text.remove_prefix(slash + 1);
  // Decoded after the split, so an encoded slash cannot start a new segment: "a%2Fb.deb" becomes
  // "a/b.deb", then "a_b.deb".
  std::string name = sanitize_file_name(downloads::decode_url_component(text));
  if (name.find('.') != std::string::npos)
    return name;
  return "LumoDesktop-" + sanitize_file_name(version) + ".deb";
}

bool is_deb_name(std::string_view name) {
  return text::ascii_lower(name).ends_with(".deb");
}

}  // namespace lumo::desktop_update
