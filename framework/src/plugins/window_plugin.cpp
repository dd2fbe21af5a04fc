// "plugin:window|…": the window operations for pages. Every command takes an optional "label"
// (default: the caller's window).
#include <functional>
#include <map>

#include "app_core.h"
#include "gtk/monitors.h"
#include "gtk/window_ops.h"
#include "lumo/framework/command_args.h"
#include "plugins/builtin.h"
#include "plugins/geometry_args.h"
#include "plugins/webview_creation.h"

namespace lumo::framework::plugins {
namespace {

using gtk::WindowFlag;

Json to_json(const PhysicalPosition& p) {
  return {{"x", p.x}, {"y", p.y}};
}
Json to_json(const PhysicalSize& s) {
  return {{"width", s.width}, {"height", s.height}};
}

template <class T>
Result<Json> as_json(Result<T> value) {
  if (!value)
    return fail(value.error());
  if constexpr (std::is_same_v<T, PhysicalPosition> || std::is_same_v<T, PhysicalSize>) {
    return to_json(*value);
  } else {
    return Json(*value);
  }
}

Result<Json> as_json(Result<void> value) {
  if (!value)
    return fail(value.error());
  return Json(nullptr);
}

Result<Json> as_json(Result<std::optional<Monitor>> value) {
  if (!value)
    return fail(value.error());
  return *value ? gtk::monitor_to_json(**value) : Json(nullptr);
}

using Op = std::function<Result<Json>(AppCore&, const std::string& label, const InvokeRequest&)>;

Op simple(Result<void> (*op)(AppCore&, const std::string&)) {
  return [op](AppCore& core, const std::string& label, const InvokeRequest&) {
    return as_json(op(core, label));
  };
}

Op flag(WindowFlag which) {
  return [which](AppCore& core, const std::string& label, const InvokeRequest&) {
    return as_json(gtk::window_flag(core, label, which));
  };
}

Op with_bool(Result<void> (*op)(AppCore&, const std::string&, bool)) {
  return
      [op](AppCore& core, const std::string& label, const InvokeRequest& request) -> Result<Json> {
        auto value = read_arg<bool>(request, "value");
        if (!value)
          return fail(value.error());
        return as_json(op(core, label, *value));
      };
}

Op with_limit(Result<void> (*op)(AppCore&, const std::string&, std::optional<LogicalSize>)) {
  return
      [op](AppCore& core, const std::string& label, const InvokeRequest& request) -> Result<Json> {
        std::optional<LogicalSize> limit;
        if (request.payload.is_object() && request.payload.contains("value") &&
            !request.payload["value"].is_null()) {
          auto size = read_size(request, "value");
          if (!size)
            return fail(size.error());
          auto scale = gtk::window_scale_factor(core, label);
          if (!scale)
            return fail(scale.error());
          limit = to_logical(*size, *scale);
        }
        return as_json(op(core, label, limit));
      };
}

const std::map<std::string, Op>& operations() {
  static const std::map<std::string, Op> table = {
      {"show", simple(gtk::window_show)},
      {"hide", simple(gtk::window_hide)},
      {"close", simple(gtk::window_close)},
      {"destroy", simple(gtk::window_destroy)},
      {"minimize", simple(gtk::window_minimize)},
      {"unminimize", simple(gtk::window_unminimize)},
      {"maximize", simple(gtk::window_maximize)},
      {"unmaximize", simple(gtk::window_unmaximize)},
      {"set_focus", simple(gtk::window_set_focus)},
      {"center", simple(gtk::window_center)},
      {"start_dragging", simple(gtk::window_start_dragging)},
      {"set_always_on_top", with_bool(gtk::window_set_always_on_top)},
      {"set_skip_taskbar", with_bool(gtk::window_set_skip_taskbar)},
      {"set_resizable", with_bool(gtk::window_set_resizable)},
      {"set_min_size", with_limit(gtk::window_set_min_size)},
      {"set_max_size", with_limit(gtk::window_set_max_size)},
      {"set_title",
       [](AppCore& core, const std::string& label, const InvokeRequest& request) -> Result<Json> {
         auto title = read_arg<std::string>(request, "value");
         if (!title)
           return fail(title.error());
         return as_json(gtk::window_set_title(core, label, *title));
       }},
      {"set_size",
       [](AppCore& core, const std::string& label, const InvokeRequest& request) -> Result<Json> {
         auto size = read_size(request, "value");
         if (!size)
           return fail(size.error());
         auto scale = gtk::window_scale_factor(core, label);
         if (!scale)
           return fail(scale.error());
         return as_json(gtk::window_set_size(core, label, to_logical(*size, *scale)));
       }},
      {"set_position",
       [](AppCore& core, const std::string& label, const InvokeRequest& request) -> Result<Json> {
         auto position = read_position(request, "value");
         if (!position)
           return fail(position.error());
         auto scale = gtk::window_scale_factor(core, label);
         if (!scale)
           return fail(scale.error());
         return as_json(gtk::window_set_position(core, label, to_physical(*position, *scale)));
       }},
      {"outer_position",
       [](AppCore& core, const std::string& label, const InvokeRequest&) {
         return as_json(gtk::window_outer_position(core, label));
       }},
      {"inner_position",
       [](AppCore& core, const std::string& label, const InvokeRequest&) {
         return as_json(gtk::window_inner_position(core, label));
       }},
      {"outer_size",
       [](AppCore& core, const std::string& label, const InvokeRequest&) {
         return as_json(gtk::window_outer_size(core, label));
       }},
      {"inner_size",
       [](AppCore& core, const std::string& label, const InvokeRequest&) {
         return as_json(gtk::window_inner_size(core, label));
       }},
      {"scale_factor",
       [](AppCore& core, const std::string& label, const InvokeRequest&) {
         return as_json(gtk::window_scale_factor(core, label));
       }},
      {"title", [](AppCore& core, const std::string& label,
                   const InvokeRequest&) { return as_json(gtk::window_title(core, label)); }},
      {"is_visible", flag(WindowFlag::Visible)},
      {"is_minimized", flag(WindowFlag::Minimized)},
      {"is_maximized", flag(WindowFlag::Maximized)},
      {"is_fullscreen", flag(WindowFlag::Fullscreen)},
      {"is_focused", flag(WindowFlag::Focused)},
      {"is_decorated", flag(WindowFlag::Decorated)},
      {"is_resizable", flag(WindowFlag::Resizable)},
      {"is_always_on_top", flag(WindowFlag::AlwaysOnTop)},
      {"is_closable", flag(WindowFlag::Closable)},
      {"is_maximizable", flag(WindowFlag::Maximizable)},
      {"is_minimizable", flag(WindowFlag::Minimizable)},
      {"current_monitor",
       [](AppCore& core, const std::string& label, const InvokeRequest&) {
         return as_json(gtk::window_current_monitor(core, label));
       }},
  };
  return table;
}

// An operation on one window: the optional "label" (default: the caller's window) read first.
PluginCommand on_window(Op op) {
  return [op = std::move(op)](InvokeRequest request, Resolver resolver) {
    auto label = read_optional_arg<std::string>(request, "label");
    if (!label) {
      resolver.reject(label.error());
      return;
    }
    AppCore& core = *core_of(request.app);
    auto answer = op(core, label->value_or(request.caller.window_label), request);
    if (answer) {
      resolver.resolve(std::move(*answer));
    } else {
      resolver.reject(answer.error());
    }
  };
}

PluginCommands window_commands() {
  PluginCommands table = {
      {"create",
       [](InvokeRequest request, Resolver resolver) { create_webview_window(request, resolver); }},
      {"get_all_windows",
       [](InvokeRequest request, Resolver resolver) {
         Json labels = Json::array();
         for (const auto& [label, entry] : core_of(request.app)->windows)
           labels.push_back(label);
         resolver.resolve(std::move(labels));
       }},
      {"primary_monitor",
       [](InvokeRequest, Resolver resolver) {
         const auto monitor = gtk::primary_monitor();
         resolver.resolve(monitor ? gtk::monitor_to_json(*monitor) : Json(nullptr));
       }},
      {"available_monitors",
       [](InvokeRequest, Resolver resolver) {
         Json list = Json::array();
         for (const auto& monitor : gtk::available_monitors())
           list.push_back(gtk::monitor_to_json(monitor));
         resolver.resolve(std::move(list));
       }},
  };
  for (const auto& [name, op] : operations())
    table.emplace(name, on_window(op));
  return table;
}

class WindowPlugin final : public Plugin {
 public:
  std::string name() const override { return "window"; }
  const PluginCommands& commands() const override { return m_commands; }

 private:
  const PluginCommands m_commands = window_commands();
};

}  // namespace

std::unique_ptr<Plugin> window_plugin() {
  return std::make_unique<WindowPlugin>();
}

}  // namespace lumo::framework::plugins
