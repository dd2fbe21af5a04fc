/*
 * Removes user information and the values of secret parameters from URLs, alone or inside longer
 * text. The text search finds each "://", widens it in both directions and hands the span to the
 * single-URL routine. That routine copies the URL piece by piece and lets the parameter names
 * decide which values are replaced.
 */
#include "lumo/url_redaction.h"

#include <algorithm>

namespace lumo::redaction {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

bool ends_url(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '\'' || c == '<' || c == '>' ||
         c == '`' || c == '\\';
}

// "a=1&token=x" with the secret values replaced.
void append_parameters(std::string& out, std::string_view parameters) {
  // Each pass handles one pair and copies its "&", so empty pairs as in "a=1&&b=2" survive
  // unchanged.
  while (true) {
    const auto amp = parameters.find('&');
    const std::string_view pair = parameters.substr(0, amp);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && is_secret_parameter(pair.substr(0, equals))) {
      out.append(pair.substr(0, equals + 1));
      out.append(kRedacted);
    } else {
      out.append(pair);
    }
    if (amp == std::string_view::npos)
      return;
    out.push_back('&');
    parameters.remove_prefix(amp + 1);
  }
}

}  // namespace

bool is_secret_parameter(std::string_view name) {
  // Suffixes catch names such as "access_token" and "client_secret", while "sign" must be the
  // whole name, so "design" does not match.
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
  return lowered == "sign" || lowered == "tokenid" || lowered.ends_with("token") ||
         lowered.ends_with("secret") || lowered.ends_with("password") ||
         lowered.ends_with("signature");
}

std::string redact_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  std::string_view rest = url;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    out.append(rest.substr(0, scheme_end + 3));
    rest.remove_prefix(scheme_end + 3);
    const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    // The last "@" ends the user information, so one inside a password is dropped with it:
    // "a:b@c@host" leaves "host".
    const auto at = authority.rfind('@');
    out.append(at == std::string_view::npos ? authority : authority.substr(at + 1));
    rest.remove_prefix(authority_end);
  }
  const auto query_at = rest.find('?');
  const auto fragment_at = rest.find('#');
  // npos is the largest size_t, so a missing "?" or "#" loses to rest.size().
  const auto path_end = std::min({query_at, fragment_at, rest.size()});
  out.append(rest.substr(0, path_end));
  rest.remove_prefix(path_end);
  // What follows is "?query#fragment", "?query" or "#fragment"; both carry parameters.
  while (!rest.empty()) {
    out.push_back(rest.front());
    rest.remove_prefix(1);
    // A query stops at "#", but a fragment takes all that is left. "?a=1#token=x" needs two
    // passes: "a=1", then "token=x".
    const auto next = out.back() == '?' ? std::min(rest.find('#'), rest.size()) : rest.size();
    append_parameters(out, rest.substr(0, next));
    rest.remove_prefix(next);
  }
  return out;
}

std::string redact_urls_in(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (true) {
    const auto marker = text.find("://");
    if (marker == std::string_view::npos)
      break;
    // Positions are relative to the shortened view, so the backward walk cannot reach into text
    // already copied.
    std::size_t start = marker;
    while (start > 0 && is_scheme_char(text[start - 1]))
      --start;
    std::size_t end = marker + 3;
    while (end < text.size() && !ends_url(text[end]))
      ++end;
    out.append(text.substr(0, start));
    if (start == marker)
      out.append(text.substr(start, end - start));  // no scheme: not a URL
    else
      out.append(redact_url(text.substr(start, end - start)));
    text.remove_prefix(end);
  }
  out.append(text);
  return out;
}

}  // namespace lumo::redaction
