/*
 * Cleans the text, then cuts it at the first "#" and at the first "?" before that, and rebuilds it
 * from left to right. Scheme and authority are copied, while path, query and fragment each go
 * through the encoder with their own set. Nothing is rejected here: text that is not a URL still
 * comes out cleaned and encoded.
 */
#include "http/http_url.h"

namespace lumo::http {
namespace {

enum class Part { Path, Query, Fragment };

// "%" falls to the default, so an existing "%20" does not become "%2520".
bool must_encode(unsigned char c, Part part) {
  if (c <= 0x20 || c >= 0x7F)
    return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
      return true;
    case '`':
      return part != Part::Query;
    case '{':
    case '}':
      return part == Part::Path;
    case '\'':
      return part == Part::Query;
    default:
      return false;
  }
}

void append_encoded(std::string& out, std::string_view text, Part part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Plain char may be signed; without the cast a byte such as 0xC3 could index kHex with a
    // negative number. Here it gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (!must_encode(c, part)) {
      out.push_back(ch);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
  }
}

std::string strip(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
    --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
      out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string whatwg_url_text(std::string_view text) {
  std::string url = strip(text);
  const auto fragment_at = url.find('#');
  // Searching only before the "#" keeps a "?" inside the fragment from starting a query.
  const auto query_at = url.substr(0, fragment_at).find('?');
  // npos is the largest value, so the minimum picks whichever delimiter exists.
  const auto head_end = std::min(query_at, fragment_at);
  for (std::size_t i = 0; i < std::min(head_end, url.size()); ++i) {
    if (url[i] == '\\')
      url[i] = '/';
  }
  // The path begins after "scheme://authority"; the authority is left as written.
  std::size_t path_at = 0;
  // A view into `url`, which must not change from here on.
  const std::string_view head = std::string_view(url).substr(0, std::min(head_end, url.size()));
  if (const auto scheme_end = head.find("://"); scheme_end != std::string_view::npos) {
    path_at = head.find('/', scheme_end + 3);
    if (path_at == std::string_view::npos)
      path_at = head.size();
  }
  std::string out(head.substr(0, path_at));
  append_encoded(out, head.substr(path_at), Part::Path);
  if (query_at != std::string::npos) {
    const auto query_end = fragment_at == std::string::npos ? url.size() : fragment_at;
    out.push_back('?');
    // For "h?a b#c" the positions are 1 and 5, so 3 bytes are taken and "a%20b" is written.
    append_encoded(out, std::string_view(url).substr(query_at + 1, query_end - query_at - 1),
                   Part::Query);
  }
  if (fragment_at != std::string::npos) {
    out.push_back('#');
    append_encoded(out, std::string_view(url).substr(fragment_at + 1), Part::Fragment);
  }
  return out;
}

}  // namespace lumo::http
