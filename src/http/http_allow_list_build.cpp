// The allow-list of this build. The values come from the CMake cache (see CMakeLists.txt).
#include "http/http_allow_list.h"

#ifndef LUMO_HTTP_SERVICE_DOMAIN
#define LUMO_HTTP_SERVICE_DOMAIN ""
#endif
#ifndef LUMO_HTTP_PRIVATE_NETWORK_PREFIX
#define LUMO_HTTP_PRIVATE_NETWORK_PREFIX ""
#endif
#ifndef LUMO_HTTP_TUNNEL_HOST_SUFFIX
#define LUMO_HTTP_TUNNEL_HOST_SUFFIX ""
#endif

namespace lumo::http {

const AllowList& build_allow_list() {
  static const AllowList list{LUMO_HTTP_SERVICE_DOMAIN, LUMO_HTTP_PRIVATE_NETWORK_PREFIX,
                              LUMO_HTTP_TUNNEL_HOST_SUFFIX};
  return list;
}

}  // namespace lumo::http
