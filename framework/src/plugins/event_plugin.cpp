// "plugin:event|…": page listeners and page emits.
#include <fmt/format.h>

#include "app_core.h"
#include "ipc/event_channel.h"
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

  const PluginCommands& commands() const override { return m_commands; }

 private:
  // "listen" and "unlisten": the calling web view's listener ids for an event.
  static void subscribe(const InvokeRequest& request, const Resolver& resolver, bool listen) {
    auto event = read_arg<std::string>(request, "event");
    auto id = event ? read_arg<std::int64_t>(request, "eventId")
                    : Result<std::int64_t>(fail(event.error()));
    if (!id) {
      resolver.reject(id.error());
      return;
    }
    AppCore& core = *core_of(request.app);
    if (WebviewEntry* entry = core.find_webview(request.caller.webview_label)) {
      auto& ids = entry->listeners[*event];
      if (listen) {
        ids.insert(*id);
      } else {
        ids.erase(*id);
        if (ids.empty())
          entry->listeners.erase(*event);
      }
    }
    resolver.resolve(nullptr);
  }

  // "emit" (to every listener) and "emit_to" (to the web view named by "target").
  static void page_emit(const InvokeRequest& request, const Resolver& resolver, bool targeted) {
    std::optional<std::string> target;
    if (targeted) {
      auto label = read_arg<std::string>(request, "target");
      if (!label) {
        resolver.reject(label.error());
        return;
      }
      target = *label;
    }
    auto event = read_arg<std::string>(request, "event");
    auto payload = event ? read_optional_arg<Json>(request, "payload")
                         : Result<std::optional<Json>>(fail(event.error()));
    if (!payload) {
      resolver.reject(payload.error());
      return;
    }
    // Names with "://" ("deep-link://new-url") belong to the framework and its plugins.
    if (is_reserved_event(*event)) {
      resolver.reject(fmt::format("event `{}` is reserved: pages may not emit it", *event));
      return;
    }
    auto sent =
        core_of(request.app)->emit(target, *event, payload->value_or(nullptr), EmitSource::Page);
    if (sent) {
      resolver.resolve(nullptr);
    } else {
      resolver.reject(sent.error());
    }
  }

  // "next": the top document's call that waits for its next events (ipc/event_channel.h). The
  // capability check lets only the current top document's messages through: a frame, or a
  // document that has since been replaced, never gets this far.
  static void await_next(const InvokeRequest& request, Resolver resolver) {
    WebviewEntry* entry = core_of(request.app)->find_webview(request.caller.webview_label);
    if (entry == nullptr) {
      resolver.reject(std::string("the web view is gone"));
      return;
    }
    ipc::await_events(*entry, std::move(resolver));
  }

  const PluginCommands m_commands = {
      {"listen",
       [](InvokeRequest request, Resolver resolver) { subscribe(request, resolver, true); }},
      {"unlisten",
       [](InvokeRequest request, Resolver resolver) { subscribe(request, resolver, false); }},
      {"emit",
       [](InvokeRequest request, Resolver resolver) { page_emit(request, resolver, false); }},
      {"emit_to",
       [](InvokeRequest request, Resolver resolver) { page_emit(request, resolver, true); }},
      {"next", [](InvokeRequest request, Resolver resolver) { await_next(request, resolver); }},
  };
};

}  // namespace

std::unique_ptr<Plugin> event_plugin() {
  return std::make_unique<EventPlugin>();
}

}  // namespace lumo::framework::plugins
