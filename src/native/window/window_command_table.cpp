#include "native/window/window_command_table.h"

#include <cstdint>

#include "native/window/main_window_request.h"
#include "native/window/main_window_size.h"
#include "native/window/unread_projection.h"
#include "native/window/widget_placement.h"
#include "native/window/window_visibility.h"

namespace lumo::native::window {
namespace {

using lib::arg;
using lib::Command;
using lib::CommandArgs;
using lib::CommandContext;
using lib::CommandMode;
using lib::CommandResult;

CommandResult answer(Result<void> done) {
  if (!done)
    return fail(lib::CommandError(std::move(done.error())));
  return Json(nullptr);
}

template <class T>
CommandResult answer(Result<T> value) {
  if (!value)
    return fail(lib::CommandError(std::move(value.error())));
  return Json(std::move(*value));
}

// A command whose body needs only the port.
Command port_command(std::string name, std::vector<lib::ArgDecl> args, AppPortFactory make_port,
                     std::function<CommandResult(AppPort&, const CommandArgs&)> body) {
  return Command{std::move(name), CommandMode::Async, std::move(args),
                 [make_port = std::move(make_port), body = std::move(body)](
                     const CommandArgs& call, const CommandContext& context) -> CommandResult {
                   auto port = make_port(context.app);
                   return body(*port, call);
                 }};
}

}  // namespace

std::vector<lib::Command> window_port_commands(AppPortFactory make_port) {
  std::vector<Command> commands;
  auto add = [&](std::string name, std::vector<lib::ArgDecl> args,
                 std::function<CommandResult(AppPort&, const CommandArgs&)> body) {
    commands.push_back(port_command(std::move(name), std::move(args), make_port, std::move(body)));
  };
  add("show_main_window", {},
      [](AppPort& app, const CommandArgs&) { return answer(show_main_window(app)); });
  add("hide_to_widget", {},
      [](AppPort& app, const CommandArgs&) { return answer(hide_to_widget(app)); });
  add("toggle_main_window", {},
      [](AppPort& app, const CommandArgs&) { return answer(toggle_main_window(app)); });
  add("show_widget_window", {},
      [](AppPort& app, const CommandArgs&) { return answer(show_widget_window(app)); });
  add("hide_widget_window", {},
      [](AppPort& app, const CommandArgs&) { return answer(hide_widget_window(app)); });
  add("set_widget_session_enabled", {arg<bool>("enabled")},
      [](AppPort& app, const CommandArgs& call) {
        return answer(set_widget_session_enabled(app, call.get<bool>("enabled")));
      });
  add("get_main_window_taskbar_hidden_state", {}, [](AppPort& app, const CommandArgs&) {
    return answer(get_main_window_taskbar_hidden_state(app));
  });
  add("update_unread_count", {arg<std::uint32_t>("unreadCount")},
      [](AppPort& app, const CommandArgs& call) {
        return answer(update_unread_count(app, call.get<std::uint32_t>("unreadCount")));
      });
  add("ensure_main_window_size",
      {arg<double>("minWidth"), arg<double>("minHeight"), arg<double>("targetWidth"),
       arg<double>("targetHeight")},
      [](AppPort& app, const CommandArgs& call) {
        return answer(
            ensure_main_window_size(app, {.min_width = call.get<double>("minWidth"),
                                          .min_height = call.get<double>("minHeight"),
                                          .target_width = call.get<double>("targetWidth"),
                                          .target_height = call.get<double>("targetHeight")}));
      });
  add("set_widget_position", {arg<double>("x"), arg<double>("y")},
      [](AppPort& app, const CommandArgs& call) {
        return answer(set_widget_position(app, call.get<double>("x"), call.get<double>("y")));
      });
  add("move_widget_by", {arg<double>("dx"), arg<double>("dy")},
      [](AppPort& app, const CommandArgs& call) {
        return answer(move_widget_by(app, call.get<double>("dx"), call.get<double>("dy")));
      });
  add("start_widget_drag", {},
      [](AppPort& app, const CommandArgs&) { return answer(start_widget_drag(app)); });
  // The pauses between focus attempts leave the worker free; the port lives until the answer.
  Command focus{"focus_widget_window", CommandMode::Async, {}, {}};
  focus.deferred = [make_port](const CommandArgs&, const CommandContext& context,
                               lib::Responder responder) {
    std::shared_ptr<AppPort> port = make_port(context.app);
    AppPort& app = *port;
    focus_widget_window(app, [port = std::move(port), responder](Result<bool> focused) {
      responder.answer(answer(std::move(focused)));
    });
  };
  commands.push_back(std::move(focus));
  return commands;
}

}  // namespace lumo::native::window
