/*
 * Scans a page once, left to right, and collects the bodies of its inline scripts for hashing. A
 * single position, `at`, moves past a comment, a whole script element or one lone '<' at each
 * step, so no part of a script body is taken for markup. The small helpers work on string views
 * and report positions or npos; text is copied only for attribute names and for the bodies
 * returned. An unclosed comment, start tag or script ends the scan and keeps what was found before
 * it.
 */
#include "inline_scripts.h"

#include <algorithm>
#include <cctype>

namespace lumo::context_gen {
namespace {

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Case-insensitive search for an ASCII needle.
std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size())
    return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < needle.size() && same; ++j)
      same = lower(text[i + j]) == needle[j];
    if (same)
      return i;
  }
  return std::string_view::npos;
}

// End of a start tag (the position of its '>'), quotes respected.
std::size_t tag_end(std::string_view html, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    if (quote != 0) {
      if (html[i] == quote)
        quote = 0;
    } else if (html[i] == '"' || html[i] == '\'') {
      quote = html[i];
    } else if (html[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether the attribute text of a start tag has an attribute named src.
bool has_src(std::string_view attributes) {
  std::size_t i = 0;
  while (i < attributes.size()) {
    while (i < attributes.size() && (space(attributes[i]) || attributes[i] == '/'))
      ++i;
    const std::size_t name_start = i;
    while (i < attributes.size() && !space(attributes[i]) && attributes[i] != '=' &&
           attributes[i] != '/')
      ++i;
    std::string name(attributes.substr(name_start, i - name_start));
    std::transform(name.begin(), name.end(), name.begin(), lower);
    if (name == "src")
      return true;
    while (i < attributes.size() && space(attributes[i]))
      ++i;
    if (i < attributes.size() && attributes[i] == '=') {
      ++i;
      while (i < attributes.size() && space(attributes[i]))
        ++i;
      if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
        // Quoted values are stepped over whole, so data-x="a src=b" yields no attribute named src.
        const char quote = attributes[i++];
        while (i < attributes.size() && attributes[i] != quote)
          ++i;
        ++i;
      } else {
        while (i < attributes.size() && !space(attributes[i]))
          ++i;
      }
    }
    if (i == name_start)
      ++i;
  }
  return false;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < html.size()) {
    const auto open = html.find('<', at);
    if (open == std::string_view::npos)
      break;
    if (html.substr(open, 4) == "<!--") {
      const auto close = html.find("-->", open + 4);
      if (close == std::string_view::npos)
        break;
      at = close + 3;
      continue;
    }
    // The character after the name must end it, so <scripts> is passed over; the length test comes
    // first to keep html[open + 7] in range.
    if (find_ci(html.substr(open, 7), "<script", 0) != 0 || open + 7 >= html.size() ||
        !(space(html[open + 7]) || html[open + 7] == '>' || html[open + 7] == '/')) {
      at = open + 1;
      continue;
    }
    const auto end = tag_end(html, open + 7);
    if (end == std::string_view::npos)
      break;
    const auto body_start = end + 1;
    const auto close = find_ci(html, "</script", body_start);
    if (close == std::string_view::npos)
      break;
    // In <script>a()</script> end is 7, body_start 8 and close 11, giving a(). The body is kept
    // untrimmed because a policy hash covers the exact text.
    if (!has_src(html.substr(open + 7, end - open - 7)) && close > body_start)
      out.emplace_back(html.substr(body_start, close - body_start));
    at = close + 8;
  }
  return out;
}

}  // namespace lumo::context_gen
