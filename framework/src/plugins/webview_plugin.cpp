// "plugin:webview|…": web-view windows and child web views for pages. Commands on one web view
// take an optional "label" (default: the caller's web view).
#include "app_core.h"
#include "gtk/child_webviews.h"
#include "gtk/window_ops.h"
#include "lumo/framework/child_webview.h"
#include "lumo/framework/command_args.h"
#include "plugins/builtin.h"
#include "plugins/geometry_args.h"
#include "plugins/webview_creation.h"

namespace lumo::framework::plugins {
namespace {

void answer(const Resolver& resolver, const Result<void>& done) {
  if (done) {
    resolver.resolve(nullptr);
  } else {
    resolver.reject(done.error());
  }
}

double scale_of(AppCore& core, const std::string& webview_label) {
  const WebviewEntry* entry = core.find_webview(webview_label);
  if (entry == nullptr)
    return 1.0;
  auto scale = gtk::window_scale_factor(core, entry->window_label);
  return scale ? *scale : 1.0;
}

class WebviewPlugin final : public Plugin {
 public:
  std::string name() const override { return "webview"; }

  bool handle(InvokeRequest request, Resolver resolver) override {
    AppCore& core = *core_of(request.app);
    const std::string& command = request.command;
    if (command == "create_webview_window") {
      create_webview_window(request, resolver);
      return true;
    }
    if (command == "create_webview") {
      create_child(core, request, resolver);
      return true;
    }
    if (command == "get_all_webviews") {
      Json list = Json::array();
      for (const auto& [label, entry] : core.webviews) {
        const char* uri = webkit_web_view_get_uri(entry->view);
        list.push_back(
            {{"label", label}, {"windowLabel", entry->window_label}, {"url", uri ? uri : ""}});
      }
      resolver.resolve(std::move(list));
      return true;
    }
    auto label_arg = read_optional_arg<std::string>(request, "label");
    if (!label_arg) {
      resolver.reject(label_arg.error());
      return true;
    }
    const std::string label = label_arg->value_or(request.caller.webview_label);
    if (command == "webview_show") {
      answer(resolver, gtk::webview_show(core, label));
    } else if (command == "webview_hide") {
      answer(resolver, gtk::webview_hide(core, label));
    } else if (command == "webview_close") {
      answer(resolver, gtk::webview_close(core, label));
    } else if (command == "set_webview_focus") {
      answer(resolver, gtk::webview_focus(core, label));
    } else if (command == "internal_toggle_devtools") {
      answer(resolver, gtk::toggle_devtools(core, label));
    } else if (command == "set_webview_auto_resize") {
      auto value = read_arg<bool>(request, "value");
      answer(resolver, value ? gtk::set_webview_auto_resize(core, label, *value)
                             : Result<void>(fail(value.error())));
    } else if (command == "set_webview_position") {
      auto position = read_position(request, "value");
      answer(resolver, position ? gtk::set_webview_position(
                                      core, label, to_logical(*position, scale_of(core, label)))
                                : Result<void>(fail(position.error())));
    } else if (command == "set_webview_size") {
      auto size = read_size(request, "value");
      answer(resolver,
             size ? gtk::set_webview_size(core, label, to_logical(*size, scale_of(core, label)))
                  : Result<void>(fail(size.error())));
    } else if (command == "webview_position") {
      auto position = gtk::webview_position(core, label);
      if (!position) {
        resolver.reject(position.error());
      } else {
        const double scale = scale_of(core, label);
        resolver.resolve(
            {{"x", std::lround(position->x * scale)}, {"y", std::lround(position->y * scale)}});
      }
    } else if (command == "webview_size") {
      auto size = gtk::webview_size(core, label);
      if (!size) {
        resolver.reject(size.error());
      } else {
        const double scale = scale_of(core, label);
        resolver.resolve({{"width", std::lround(size->width * scale)},
                          {"height", std::lround(size->height * scale)}});
      }
    } else {
      return false;
    }
    return true;
  }

 private:
  static void create_child(AppCore& core, const InvokeRequest& request, const Resolver& resolver) {
    auto window = read_arg<std::string>(request, "windowLabel");
    auto options = window ? read_arg<Json>(request, "options") : Result<Json>(fail(window.error()));
    if (!options) {
      resolver.reject(options.error());
      return;
    }
    auto config = child_webview_config_from_json(*options);
    if (!config) {
      resolver.reject(invalid_args_text("options", request.command, config.error()));
      return;
    }
    answer(resolver, gtk::create_child_webview(core, *window, *config));
  }
};

}  // namespace

std::unique_ptr<Plugin> webview_plugin() {
  return std::make_unique<WebviewPlugin>();
}

}  // namespace lumo::framework::plugins
