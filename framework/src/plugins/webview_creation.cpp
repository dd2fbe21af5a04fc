/*
 * Turns the page's "options" into a window configuration and has the window system create the
 * window. Each failed step rejects and returns at once, so the resolver is answered once, and null
 * tells the page that creation succeeded.
 */
#include "plugins/webview_creation.h"

#include "app_core.h"
#include "lumo/framework/command_args.h"

namespace lumo::framework::plugins {

void create_webview_window(const InvokeRequest& request, const Resolver& resolver) {
  auto options = read_arg<Json>(request, "options");
  if (!options) {
    resolver.reject(options.error());
    return;
  }
  auto config = window_config_from_json(*options);
  if (!config) {
    resolver.reject(invalid_args_text("options", request.command, config.error()));
    return;
  }
  // An empty label gets the same error as a missing field.
  if (config->label.empty()) {
    resolver.reject(invalid_args_text("options", request.command, record::missing_field("label")));
    return;
  }
  if (auto created = core_of(request.app)->window_system->create_window(*config); !created) {
    resolver.reject(created.error());
    return;
  }
  resolver.resolve(nullptr);
}

}  // namespace lumo::framework::plugins
