/*
 * Cuts URLs and the patterns for remote pages into scheme, host, port and path, and decides
 * whether a URL fits a pattern. Both parsers run split first and then host_and_port, so the two
 * sides are lowercased and cut by the same rules. url_matches parses both texts and compares them
 * part by part, using glob_matches for host and path. Nothing is kept between calls, and text that
 * does not parse ends as a failed match.
 */
#include "url_pattern.h"

#include <algorithm>
#include <cctype>

#include "lumo/framework/capability.h"

namespace lumo::framework {
namespace {

// The characters go through unsigned char because std::tolower is undefined for negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// authority and rest point into the text given to split, which must outlive them. The scheme is a
// string of its own because it is lowercased.
struct Split {
  std::string scheme;
  std::string_view authority;
  std::string_view rest;  // path, query and fragment
};

std::optional<Split> split(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return std::nullopt;
  const auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())))
    return std::nullopt;
  for (const char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  }
  auto after = text.substr(colon + 1);
  if (!after.starts_with("//"))
    return std::nullopt;
  after.remove_prefix(2);
  const auto end = after.find_first_of("/?#");
  Split out{lower(scheme), after.substr(0, end),
            end == std::string_view::npos ? std::string_view{} : after.substr(end)};
  return out;
}

// Host and port of an authority, userinfo removed.
bool host_and_port(std::string_view authority, std::string& host, std::string& port) {
  // The last '@' counts, so one inside the userinfo does not end up in the host.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view port_part;
  // An IPv6 address holds colons itself, so its end is found by the bracket: "[::1]:80" gives host
  // "::1" and port "80". After the bracket only a port may follow.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return false;
    host = lower(authority.substr(1, close - 1));
    const auto tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (!tail.starts_with(':'))
        return false;
      port_part = tail.substr(1);
    }
  } else {
    // Without a colon the whole authority is the host. "main:" and "main" both give an empty port.
    const auto colon = authority.rfind(':');
    host = lower(authority.substr(0, colon));
    if (colon != std::string_view::npos)
      port_part = authority.substr(colon + 1);
  }
  port = std::string(port_part);
  return !host.empty();
}

}  // namespace

bool glob_matches(std::string_view glob, std::string_view text) {
  // Iterative matcher with backtracking to the last '*'.
  std::size_t g = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
      ++g;
      ++t;
    } else if (g < glob.size() && glob[g] == '*') {
      star = g++;
      // Tries an empty run for the '*' first and remembers where in the text it began.
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' takes one more character and matching restarts behind it. With
      // "a*c" and "abcc", the run grows from "" to "b" to "bc", and the final "c" then ends both
      // texts.
      g = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // The text is used up, so what is left of the glob may only be '*', each standing for nothing.
  while (g < glob.size() && glob[g] == '*')
    ++g;
  return g == glob.size();
}

std::optional<UrlParts> parse_url(std::string_view url) {
  auto parts = split(url);
  if (!parts)
    return std::nullopt;
  UrlParts out;
  out.scheme = parts->scheme;
  if (!host_and_port(parts->authority, out.host, out.port))
    return std::nullopt;
  // An empty port passes, as all_of is true for an empty range. Only the form is checked, not the
  // numeric range.
  if (!std::all_of(out.port.begin(), out.port.end(),
                   [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  auto rest = parts->rest;
  rest = rest.substr(0, rest.find_first_of("?#"));
  out.path = rest.empty() ? "/" : std::string(rest);
  return out;
}

std::optional<UrlPattern> parse_url_pattern(std::string_view pattern) {
  auto parts = split(pattern);
  if (!parts)
    return std::nullopt;
  UrlPattern out;
  out.scheme = parts->scheme;
  if (!host_and_port(parts->authority, out.host, out.port))
    return std::nullopt;
  if (out.port != "*" && !std::all_of(out.port.begin(), out.port.end(),
                                      [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  // Unlike in parse_url, an empty path stays empty, because in a pattern it means any path and not
  // "/".
  out.path = std::string(parts->rest);
  // UrlParts keeps no query or fragment, so a pattern with one would have nothing to be compared
  // with.
  if (out.path.find_first_of("?#") != std::string::npos)
    return std::nullopt;
  return out;
}

// Text that fails to parse on either side gives false. Scheme and port are compared as plain text,
// and an empty pattern port or path accepts anything.
bool url_matches(std::string_view pattern_text, std::string_view url_text) {
  const auto pattern = parse_url_pattern(pattern_text);
  const auto url = parse_url(url_text);
  if (!pattern || !url)
    return false;
  if (pattern->scheme != url->scheme)
    return false;
  if (!glob_matches(pattern->host, url->host))
    return false;
  if (!pattern->port.empty() && pattern->port != "*" && pattern->port != url->port)
    return false;
  if (!pattern->path.empty() && !glob_matches(pattern->path, url->path))
    return false;
  return true;
}

// Neither side is lowercased here, so letter case counts, unlike for the host of a URL.
bool label_matches(std::string_view glob, std::string_view label) {
  return glob_matches(glob, label);
}

}  // namespace lumo::framework
