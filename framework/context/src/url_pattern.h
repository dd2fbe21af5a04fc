// URL patterns of remote pages and the parts of a URL they are matched against.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo::framework {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 without brackets
  std::string port;    // digits, or empty for the scheme's default
  std::string path;    // from the first '/', without query and fragment; "/" when empty
};

// "scheme://authority[path]". Empty when the text has no scheme, no "//" or no host.
std::optional<UrlParts> parse_url(std::string_view url);

struct UrlPattern {
  std::string scheme;
  std::string host;  // glob
  std::string port;  // "*", digits, or empty (any port)
  std::string path;  // glob, or empty (any path)
};

std::optional<UrlPattern> parse_url_pattern(std::string_view pattern);

// '*' any run of characters, '?' one character.
bool glob_matches(std::string_view glob, std::string_view text);

}  // namespace lumo::framework
