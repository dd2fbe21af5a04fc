/*
 * Reads the current URL of an entry's WebKit view and runs scripts in it, doing nothing while the
 * entry has no view.
 */
#include "gtk/webkit_host.h"

#include <webkit2/webkit2.h>

#include "app_core.h"

namespace lumo::framework::gtk {
namespace {

class WebkitHost final : public ipc::WebviewHost {
 public:
  std::string current_url(const WebviewEntry& entry) const override {
    if (entry.view == nullptr)
      return {};
    const char* uri = webkit_web_view_get_uri(entry.view);
    return uri != nullptr ? uri : "";
  }

  void run_script(const WebviewEntry& entry, const std::string& script) override {
    if (entry.view == nullptr)
      return;
    // No callback is given, so the call returns without waiting for the script, and neither its
    // result nor an exception comes back to the caller.
    webkit_web_view_evaluate_javascript(entry.view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
};

}  // namespace

std::unique_ptr<ipc::WebviewHost> make_webkit_host() {
  return std::make_unique<WebkitHost>();
}

}  // namespace lumo::framework::gtk
