// "plugin:window|…": the window operations for pages. Every command takes an optional "label"
// (default: the caller's window).
#include <functional>
#include <map>

#include "app_core.h"
#include "gtk/monitors.h"
#include "lumo/framework/command_args.h"
#include "plugins/builtin.h"
#include "plugins/geometry_args.h"
#include "plugins/webview_creation.h"

namespace lumo::framework::plugins {
namespace {

Json to_json(const PhysicalPosition& p) {
  return {{"x", p.x}, {"y", p.y}};
}
Json to_json(const PhysicalSize& s) {
  return {{"width", s.width}, {"height", s.height}};
}

// The as_json overloads bring the different results of WindowSystem to one type, Result<Json>, and
// keep the error of a failed call. Where a non-template overload below fits the type, it is
// preferred over this template.
template <class T>
Result<Json> as_json(Result<T> value) {
  if (!value)
    return fail(value.error());
  // Positions and sizes go through to_json. The choice is made at compile time, so the direct Json
  // conversion in the other branch is not compiled for these two types.
  if constexpr (std::is_same_v<T, PhysicalPosition> || std::is_same_v<T, PhysicalSize>) {
    return to_json(*value);
  } else {
    return Json(*value);
  }
}

// Needed apart from the template, because a Result<void> has no value to dereference. Success
// becomes null.
Result<Json> as_json(Result<void> value) {
  if (!value)
    return fail(value.error());
  return Json(nullptr);
}

// Tells two cases apart: a failed lookup stays an error, while a successful one that found no
// monitor becomes null. The double dereference unwraps first the Result, then the optional.
Result<Json> as_json(Result<std::optional<Monitor>> value) {
  if (!value)
    return fail(value.error());
  return *value ? gtk::monitor_to_json(**value) : Json(nullptr);
}

Result<Json> as_json(Result<std::vector<Monitor>> value) {
  if (!value)
    return fail(value.error());
  // Starting from an array makes an empty monitor list come out as [], where a default Json would
  // be null.
  Json list = Json::array();
  for (const auto& monitor : *value)
    list.push_back(gtk::monitor_to_json(monitor));
  return list;
}

void answer(const Resolver& resolver, Result<Json> value) {
  if (value) {
    resolver.resolve(std::move(*value));
  } else {
    resolver.reject(value.error());
  }
}

using Op =
    std::function<Result<Json>(WindowSystem&, const std::string& label, const InvokeRequest&)>;

// The method pointer is fixed when the table is built; the window system and the label arrive with
// each call. The same holds for the other builders below.
Op simple(Result<void> (WindowSystem::*op)(const std::string&)) {
  return [op](WindowSystem& windows, const std::string& label, const InvokeRequest&) {
    return as_json((windows.*op)(label));
  };
}

// T is deduced from the method's return type, which in turn selects the as_json overload. A new
// getter therefore needs only a table entry, as long as its type converts to Json.
template <class T>
Op query(Result<T> (WindowSystem::*op)(const std::string&)) {
  return [op](WindowSystem& windows, const std::string& label, const InvokeRequest&) {
    return as_json((windows.*op)(label));
  };
}

// The "is_…" commands share one WindowSystem method and differ only in the flag captured here.
Op flag(WindowFlag which) {
  return [which](WindowSystem& windows, const std::string& label, const InvokeRequest&) {
    return as_json(windows.flag(label, which));
  };
}

Op with_bool(Result<void> (WindowSystem::*op)(const std::string&, bool)) {
  return [op](WindowSystem& windows, const std::string& label,
              const InvokeRequest& request) -> Result<Json> {
    // A value that cannot be read as a bool ends the command before the window method is called.
    auto value = read_arg<bool>(request, "value");
    if (!value)
      return fail(value.error());
    return as_json((windows.*op)(label, *value));
  };
}

// The size in "value" (logical or physical) as logical pixels of the window's scale.
Result<LogicalSize> logical_size_arg(WindowSystem& windows, const std::string& label,
                                     const InvokeRequest& request) {
  auto size = read_size(request, "value");
  if (!size)
    return fail(size.error());
  // Looked up for logical sizes too, so a window whose scale cannot be read fails the command
  // whatever the unit. A physical 800 by 600 at scale 2 becomes 400 by 300.
  auto scale = windows.scale_factor(label);
  if (!scale)
    return fail(scale.error());
  return to_logical(*size, *scale);
}

Op with_limit(Result<void> (WindowSystem::*op)(const std::string&, std::optional<LogicalSize>)) {
  return [op](WindowSystem& windows, const std::string& label,
              const InvokeRequest& request) -> Result<Json> {
    std::optional<LogicalSize> limit;
    // The order matters: contains confirms the key before the const operator[], which must not be
    // used with an absent key. A missing or null "value" leaves the limit empty, which differs
    // from a limit of 0 by 0.
    if (request.payload.is_object() && request.payload.contains("value") &&
        !request.payload["value"].is_null()) {
      auto size = logical_size_arg(windows, label, request);
      if (!size)
        return fail(size.error());
      limit = *size;
    }
    return as_json((windows.*op)(label, limit));
  };
}

const std::map<std::string, Op>& operations() {
  using W = WindowSystem;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::map<std::string, Op> table = {
      {"show", simple(&W::show)},
      {"hide", simple(&W::hide)},
      {"close", simple(&W::close)},
      {"destroy", simple(&W::destroy)},
      {"minimize", simple(&W::minimize)},
      {"unminimize", simple(&W::unminimize)},
      {"maximize", simple(&W::maximize)},
      {"unmaximize", simple(&W::unmaximize)},
      {"set_focus", simple(&W::set_focus)},
      {"center", simple(&W::center)},
      {"start_dragging", simple(&W::start_dragging)},
      {"set_always_on_top", with_bool(&W::set_always_on_top)},
      {"set_skip_taskbar", with_bool(&W::set_skip_taskbar)},
      {"set_resizable", with_bool(&W::set_resizable)},
      {"set_min_size", with_limit(&W::set_min_size)},
      {"set_max_size", with_limit(&W::set_max_size)},
      {"set_title",
       [](W& windows, const std::string& label, const InvokeRequest& request) -> Result<Json> {
         auto title = read_arg<std::string>(request, "value");
         if (!title)
           return fail(title.error());
         return as_json(windows.set_title(label, *title));
       }},
      {"set_size",
       [](W& windows, const std::string& label, const InvokeRequest& request) -> Result<Json> {
         // Sizes are passed to the window system in logical pixels, while "set_position" below
         // passes physical ones.
         auto size = logical_size_arg(windows, label, request);
         if (!size)
           return fail(size.error());
         return as_json(windows.set_size(label, *size));
       }},
      {"set_position",
       [](W& windows, const std::string& label, const InvokeRequest& request) -> Result<Json> {
         auto position = read_position(request, "value");
         if (!position)
           return fail(position.error());
         auto scale = windows.scale_factor(label);
         if (!scale)
           return fail(scale.error());
         // A logical position is multiplied by the scale and rounded: (10.5, 20) at scale 1.5
         // becomes (16, 30). A physical one is only rounded.
         return as_json(windows.set_position(label, to_physical(*position, *scale)));
       }},
      {"outer_position", query(&W::outer_position)},
      {"inner_position", query(&W::inner_position)},
      {"outer_size", query(&W::outer_size)},
      {"inner_size", query(&W::inner_size)},
      {"scale_factor", query(&W::scale_factor)},
      {"title", query(&W::title)},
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
      {"current_monitor", query(&W::current_monitor)},
  };
  return table;
}

// An operation on one window: the optional "label" (default: the caller's window) read first.
PluginCommand on_window(Op op) {
  // Operations return their outcome and never see the resolver. It is answered here, once: with
  // the label's error, or with what op returned.
  return [op = std::move(op)](InvokeRequest request, Resolver resolver) {
    auto label = read_optional_arg<std::string>(request, "label");
    if (!label) {
      resolver.reject(label.error());
      return;
    }
    WindowSystem& windows = *core_of(request.app)->window_system;
    // The default is the window that holds the calling web view, so a child web view acts on its
    // window and not on a window of its own label.
    answer(resolver, op(windows, label->value_or(request.caller.window_label), request));
  };
}

PluginCommands window_commands() {
  // These entries bypass on_window because they do not act on one existing window: they create
  // one, or ask about all windows or the monitors.
  PluginCommands table = {
      {"create",
       [](InvokeRequest request, Resolver resolver) { create_webview_window(request, resolver); }},
      {"get_all_windows",
       [](InvokeRequest request, Resolver resolver) {
         Json labels = Json::array();
         for (const auto& label : core_of(request.app)->window_system->window_labels())
           labels.push_back(label);
         resolver.resolve(std::move(labels));
       }},
      {"primary_monitor",
       [](InvokeRequest request, Resolver resolver) {
         answer(resolver, as_json(core_of(request.app)->window_system->primary_monitor()));
       }},
      {"available_monitors",
       [](InvokeRequest request, Resolver resolver) {
         answer(resolver, as_json(core_of(request.app)->window_system->available_monitors()));
       }},
  };
  // Adds the operations on a single window. The shared table is const, so on_window receives a
  // copy of each op and keeps it in its closure.
  for (const auto& [name, op] : operations())
    table.emplace(name, on_window(op));
  return table;
}

class WindowPlugin final : public Plugin {
 public:
  std::string name() const override { return "window"; }
  const PluginCommands& commands() const override { return m_commands; }

 private:
  // Filled once when the plugin is constructed; commands() returns a reference into the plugin,
  // not a copy.
  const PluginCommands m_commands = window_commands();
};

}  // namespace

std::unique_ptr<Plugin> window_plugin() {
  return std::make_unique<WindowPlugin>();
}

}  // namespace lumo::framework::plugins
