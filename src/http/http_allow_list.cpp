/*
 * Decides whether a host may be contacted by trying the rules in turn on its lower-case form; the
 * first match allows it and no match refuses it.
 */
#include "http/http_allow_list.h"

#include <arpa/inet.h>

#include <array>

#include "lumo/text.h"

namespace lumo::http {
namespace {

constexpr std::array<std::string_view, 3> kLoopbackHosts{"localhost", "127.0.0.1", "[::1]"};

bool is_ipv4_address(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

}  // namespace

bool is_host_allowed(const AllowList& list, std::string_view host) {
  const std::string lowered = text::ascii_lower(host);
  const std::string domain = text::ascii_lower(list.service_domain);
  if (!domain.empty()) {
    if (lowered == domain)
      return true;
    // The character before the suffix must be a dot: with "example.com", "api.example.com" passes
    // and "notexample.com" does not.
    if (lowered.size() > domain.size() && lowered.ends_with(domain) &&
        lowered[lowered.size() - domain.size() - 1] == '.')
      return true;
  }
  for (const auto loopback : kLoopbackHosts) {
    if (lowered == loopback)
      return true;
  }
  // The prefix is only text, so "192.168.1.example.org" would match it without the address test.
  if (!list.private_network_prefix.empty() && lowered.starts_with(list.private_network_prefix) &&
      is_ipv4_address(lowered))
    return true;
  const std::string suffix = text::ascii_lower(list.tunnel_host_suffix);
  if (!suffix.empty() && lowered.size() > suffix.size() && lowered.ends_with(suffix))
    return true;
  return false;
}

}  // namespace lumo::http
