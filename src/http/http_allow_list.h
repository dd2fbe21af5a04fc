// The hosts the HTTP relay may contact.
#pragma once

#include <string>
#include <string_view>

namespace lumo::http {

// One value per rule; an empty value switches its rule off. The loopback rule is always on.
struct AllowList {
  // The platform's service domain: the host equals it or is a sub-domain of it.
  std::string service_domain;
  // First three octets of a private IPv4 network with the final dot, e.g. "192.168.1.".
  std::string private_network_prefix;
  // A dot and a tunnelling service's domain, e.g. ".ngrok-free.app": sub-domains only.
  std::string tunnel_host_suffix;
};

// The allow-list compiled into this build (CMake cache variables LUMO_HTTP_SERVICE_DOMAIN,
// LUMO_HTTP_PRIVATE_NETWORK_PREFIX and LUMO_HTTP_TUNNEL_HOST_SUFFIX).
[[nodiscard]] const AllowList& build_allow_list();

// `host` as the URL writes it (IPv6 in brackets); letter case does not matter.
[[nodiscard]] bool is_host_allowed(const AllowList& list, std::string_view host);

}  // namespace lumo::http
