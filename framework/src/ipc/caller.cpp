/*
 * Works out who sent a message from the web view's state and the key the message carried.
 * caller_for reduces the URLs to origins with url_origin, checks the key with keys_equal, and sets
 * the origin flags only for a message that proved to come from the top document. An empty origin
 * stands for an unusable URL and never sets a flag.
 */
#include "ipc/caller.h"

#include <algorithm>
#include <cctype>

namespace lumo::framework::ipc {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string url_origin(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0)
    return {};
  const std::string_view scheme = url.substr(0, colon);
  for (const char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return {};
  }
  std::string_view rest = url.substr(colon + 3);
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Drop user information: "user:pass@host" is not part of the origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  if (authority.empty())
    return {};
  return lower(scheme) + "://" + lower(authority);
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  // Collects the differing bits of all bytes, so it stays zero only if every pair matched.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Caller caller_for(const WebviewStanding& standing, const std::optional<std::string>& message_key) {
  Caller caller;
  caller.window_label = standing.window_label;
  caller.webview_label = standing.webview_label;
  const std::string committed_origin = url_origin(standing.committed_url);
  // The current URL stands for the caller only while it stays on the committed document's
  // origin; during a navigation to elsewhere the committed document is still the sender.
  caller.url = !standing.current_url.empty() && url_origin(standing.current_url) == committed_origin
                   ? standing.current_url
                   : standing.committed_url;
  // The emptiness check matters: two empty keys compare equal, so a message with an empty key
  // would otherwise pass for the top document.
  const bool from_top_document = message_key.has_value() && !standing.frame_key.empty() &&
                                 keys_equal(*message_key, standing.frame_key);
  caller.is_top_document = from_top_document;
  caller.on_first_origin =
      from_top_document && !committed_origin.empty() && committed_origin == standing.first_origin;
  caller.is_local_page = from_top_document && !committed_origin.empty() &&
                         committed_origin == url_origin(standing.local_origin);
  return caller;
}

}  // namespace lumo::framework::ipc
