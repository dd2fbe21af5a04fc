// "plugin:event|…": page listeners and page emits.
#include <fmt/format.h>

#include "app_core.h"
#include "lumo/framework/command_args.h"
#include "plugins/builtin.h"

namespace lumo::framework::plugins {
namespace {

bool is_reserved_event(std::string_view event) {
  return event.find("://") != std::string_view::npos;
}

class EventPlugin final : public Plugin {
 public:
  std::string name() const override { return "event"; }

  bool handle(InvokeRequest request, Resolver resolver) override {
    const std::string& command = request.command;
    if (command == "listen" || command == "unlisten") {
      auto event = read_arg<std::string>(request, "event");
      auto id = event ? read_arg<std::int64_t>(request, "eventId")
                      : Result<std::int64_t>(fail(event.error()));
      if (!id) {
        resolver.reject(id.error());
        return true;
      }
      AppCore& core = *core_of(request.app);
      if (WebviewEntry* entry = core.find_webview(request.caller.webview_label)) {
        auto& ids = entry->listeners[*event];
        if (command == "listen") {
          ids.insert(*id);
        } else {
          ids.erase(*id);
          if (ids.empty())
            entry->listeners.erase(*event);
        }
      }
      resolver.resolve(nullptr);
      return true;
    }
    if (command == "emit" || command == "emit_to") {
      std::optional<std::string> target;
      if (command == "emit_to") {
        auto label = read_arg<std::string>(request, "target");
        if (!label) {
          resolver.reject(label.error());
          return true;
        }
        target = *label;
      }
      auto event = read_arg<std::string>(request, "event");
      auto payload = event ? read_optional_arg<Json>(request, "payload")
                           : Result<std::optional<Json>>(fail(event.error()));
      if (!payload) {
        resolver.reject(payload.error());
        return true;
      }
      // Names with "://" ("deep-link://new-url") belong to the framework and its plugins.
      if (is_reserved_event(*event)) {
        resolver.reject(fmt::format("event `{}` is reserved: pages may not emit it", *event));
        return true;
      }
      auto sent =
          core_of(request.app)->emit(target, *event, payload->value_or(nullptr), EmitSource::Page);
      if (sent) {
        resolver.resolve(nullptr);
      } else {
        resolver.reject(sent.error());
      }
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> event_plugin() {
  return std::make_unique<EventPlugin>();
}

}  // namespace lumo::framework::plugins
