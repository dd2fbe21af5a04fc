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

// Success carries no value, so the page receives null; a failure passes its error on unchanged.
void answer(const Resolver& resolver, const Result<void>& done) {
  if (done) {
    resolver.resolve(nullptr);
  } else {
    resolver.reject(done.error());
  }
}

// Falls back to 1.0 when the web view is not registered or its window's scale cannot be read.
// Callers therefore get no error from here: with the fallback, physical and logical pixels count
// as equal.
double scale_of(AppCore& core, const std::string& webview_label) {
  const WebviewEntry* entry = core.find_webview(webview_label);
  if (entry == nullptr)
    return 1.0;
  auto scale = gtk::window_scale_factor(core, entry->window_label);
  return scale ? *scale : 1.0;
}

using WebviewOp =
    std::function<void(AppCore&, const std::string& label, const InvokeRequest&, const Resolver&)>;

// An operation on one web view: the optional "label" (default: the caller's web view) read first.
PluginCommand on_webview(WebviewOp op) {
  // The label is checked before op runs, so a bad label is reported ahead of a bad "value". From
  // then on op owns the answer: it has to resolve or reject on each of its paths.
  return [op = std::move(op)](InvokeRequest request, Resolver resolver) {
    auto label = read_optional_arg<std::string>(request, "label");
    if (!label) {
      resolver.reject(label.error());
      return;
    }
    op(*core_of(request.app), label->value_or(request.caller.webview_label), request, resolver);
  };
}

// An operation that answers nothing but its outcome.
PluginCommand on_webview(Result<void> (*op)(AppCore&, const std::string&)) {
  // Plain gtk functions match this pointer type exactly, while the four-argument lambdas cannot
  // convert to it and take the WebviewOp overload. The lambda below does so too, which is why this
  // call does not recurse.
  return on_webview([op](AppCore& core, const std::string& label, const InvokeRequest&,
                         const Resolver& resolver) { answer(resolver, op(core, label)); });
}

void create_child(const InvokeRequest& request, const Resolver& resolver) {
  auto window = read_arg<std::string>(request, "windowLabel");
  // A failed window label is carried over as the error of options, so the one check below covers
  // both reads, and *window may be used after it.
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
  answer(resolver, gtk::create_child_webview(*core_of(request.app), *window, *config));
}

// An operation that needs only the label is listed as a bare gtk function; one that reads a
// "value" or returns data gets a lambda that answers the resolver itself.
PluginCommands webview_commands() {
  return {
      {"create_webview_window",
       [](InvokeRequest request, Resolver resolver) { create_webview_window(request, resolver); }},
      {"create_webview",
       [](InvokeRequest request, Resolver resolver) { create_child(request, resolver); }},
      {"get_all_webviews",
       [](InvokeRequest request, Resolver resolver) {
         // Starts as an explicit array, so that an empty map gives [] and not null.
         Json list = Json::array();
         for (const auto& [label, entry] : core_of(request.app)->webviews) {
           // WebKit returns null while the view has no URI, and a string cannot be built from a
           // null pointer, so the page then gets an empty "url".
           const char* uri = webkit_web_view_get_uri(entry->view);
           list.push_back(
               {{"label", label}, {"windowLabel", entry->window_label}, {"url", uri ? uri : ""}});
         }
         resolver.resolve(std::move(list));
       }},
      {"webview_show", on_webview(gtk::webview_show)},
      {"webview_hide", on_webview(gtk::webview_hide)},
      {"webview_close", on_webview(gtk::webview_close)},
      {"set_webview_focus", on_webview(gtk::webview_focus)},
      {"internal_toggle_devtools", on_webview(gtk::toggle_devtools)},
      {"set_webview_auto_resize",
       on_webview([](AppCore& core, const std::string& label, const InvokeRequest& request,
                     const Resolver& resolver) {
         // The condition below tests whether the read succeeded, not the flag itself: a "value" of
         // false still reaches gtk::set_webview_auto_resize.
         auto value = read_arg<bool>(request, "value");
         answer(resolver, value ? gtk::set_webview_auto_resize(core, label, *value)
                                : Result<void>(fail(value.error())));
       })},
      {"set_webview_position",
       on_webview([](AppCore& core, const std::string& label, const InvokeRequest& request,
                     const Resolver& resolver) {
         auto position = read_position(request, "value");
         // The gtk call takes logical pixels. A physical x of 300 at scale 2 is passed as 150, and
         // a logical 300 stays 300 whatever the scale.
         answer(resolver, position ? gtk::set_webview_position(
                                         core, label, to_logical(*position, scale_of(core, label)))
                                   : Result<void>(fail(position.error())));
       })},
      {"set_webview_size", on_webview([](AppCore& core, const std::string& label,
                                         const InvokeRequest& request, const Resolver& resolver) {
         auto size = read_size(request, "value");
         // The scale is looked up only after the size has been read, and affects only physical
         // sizes: 800 by 600 at scale 2 becomes 400 by 300.
         answer(resolver,
                size ? gtk::set_webview_size(core, label, to_logical(*size, scale_of(core, label)))
                     : Result<void>(fail(size.error())));
       })},
      {"webview_position", on_webview([](AppCore& core, const std::string& label,
                                         const InvokeRequest&, const Resolver& resolver) {
         auto position = gtk::webview_position(core, label);
         if (!position) {
           resolver.reject(position.error());
           return;
         }
         // The answer is always in physical pixels, although the setter accepts both units. A
         // logical x of 100.5 at scale 1.5 is 150.75 and is sent as 151.
         const double scale = scale_of(core, label);
         resolver.resolve(
             {{"x", std::lround(position->x * scale)}, {"y", std::lround(position->y * scale)}});
       })},
      {"webview_size", on_webview([](AppCore& core, const std::string& label, const InvokeRequest&,
                                     const Resolver& resolver) {
         auto size = gtk::webview_size(core, label);
         if (!size) {
           resolver.reject(size.error());
           return;
         }
         const double scale = scale_of(core, label);
         // Width and height are rounded separately to whole physical pixels: 333 by 201 at scale
         // 1.5 is 499.5 by 301.5 and is sent as 500 by 302.
         resolver.resolve({{"width", std::lround(size->width * scale)},
                           {"height", std::lround(size->height * scale)}});
       })},
  };
}

class WebviewPlugin final : public Plugin {
 public:
  std::string name() const override { return "webview"; }
  const PluginCommands& commands() const override { return m_commands; }

 private:
  // Built once with the plugin. commands() hands out a reference to it, so the table must live,
  // unchanged, as long as the plugin does.
  const PluginCommands m_commands = webview_commands();
};

}  // namespace

std::unique_ptr<Plugin> webview_plugin() {
  return std::make_unique<WebviewPlugin>();
}

}  // namespace lumo::framework::plugins
