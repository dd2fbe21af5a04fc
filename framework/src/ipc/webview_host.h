// What routing and event delivery ask of a web view: the address it shows now, and a script run
// in its page. The application's web views answer through WebKit (gtk/webkit_host.h); the
// framework's tests use an in-memory host.
#pragma once

#include <memory>
#include <string>

namespace lumo::framework {
struct WebviewEntry;
}  // namespace lumo::framework

namespace lumo::framework::ipc {

class WebviewHost {
 public:
  virtual ~WebviewHost() = default;
  // The current URL of the web view's top document (empty when it has none). Main thread.
  [[nodiscard]] virtual std::string current_url(const WebviewEntry& entry) const = 0;
  // Runs `script` in the web view's top document, without waiting for it. Main thread.
  virtual void run_script(const WebviewEntry& entry, const std::string& script) = 0;
};

}  // namespace lumo::framework::ipc
