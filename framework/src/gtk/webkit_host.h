// The web views of the running application as the routing and event code sees them.
#pragma once

#include <memory>

#include "ipc/webview_host.h"

namespace lumo::framework::gtk {

[[nodiscard]] std::unique_ptr<ipc::WebviewHost> make_webkit_host();

}  // namespace lumo::framework::gtk
