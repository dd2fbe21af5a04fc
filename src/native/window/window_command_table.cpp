#include "native/window/window_command_table.h"

#include <cstdint>

#include "native/window/main_window_request.h"
#include "native/window/main_window_size.h"
#include "native/window/unread_projection.h"
#include "native/window/widget_placement.h"
#include "native/window/window_visibility.h"

namespace lumo::native::window {
namespace {

using lib::Command;
using lib::CommandContext;
using lib::CommandMode;
using lib::CommandResult;
using lib::NoArgs;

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

struct EnabledArgs {
  bool enabled = false;
  static constexpr auto fields() {
    return std::tuple{record::field("enabled", &EnabledArgs::enabled)};
  }
};

struct UnreadArgs {
  std::uint32_t unread_count = 0;
  static constexpr auto fields() {
    return std::tuple{record::field("unreadCount", &UnreadArgs::unread_count)};
  }
};

struct MainSizeArgs {
  double min_width = 0;
  double min_height = 0;
  double target_width = 0;
  double target_height = 0;
  static constexpr auto fields() {
    return std::tuple{record::field("minWidth", &MainSizeArgs::min_width),
                      record::field("minHeight", &MainSizeArgs::min_height),
                      record::field("targetWidth", &MainSizeArgs::target_width),
                      record::field("targetHeight", &MainSizeArgs::target_height)};
  }
};

struct PositionArgs {
  double x = 0;
  double y = 0;
  static constexpr auto fields() {
    return std::tuple{record::field("x", &PositionArgs::x), record::field("y", &PositionArgs::y)};
  }
};

struct OffsetArgs {
  double dx = 0;
  double dy = 0;
  static constexpr auto fields() {
    return std::tuple{record::field("dx", &OffsetArgs::dx), record::field("dy", &OffsetArgs::dy)};
  }
};

// A command whose body needs only the port and its arguments:
//   CommandResult body(AppPort& app, const Args& args)
template <class Args, class Body>
Command port_command(std::string name, const AppPortFactory& make_port, Body body) {
  return lib::command<Args>(std::move(name), CommandMode::Async,
                            [make_port, body = std::move(body)](
                                const Args& args, const CommandContext& context) -> CommandResult {
                              auto port = make_port(context.app);
                              return body(*port, args);
                            });
}

// A command whose body may wait for the window manager and answers through `done`:
//   void body(AppPort& app, const Args& args, Done done)
// The worker is free while it waits; the port lives until the answer.
template <class Args, class Body>
Command waiting_port_command(std::string name, const AppPortFactory& make_port, Body body) {
  return lib::deferred_command<Args>(
      std::move(name), CommandMode::Async,
      [make_port, body = std::move(body)](const Args& args, const CommandContext& context,
                                          lib::Responder responder) {
        std::shared_ptr<AppPort> port = make_port(context.app);
        AppPort& app = *port;
        body(app, args, [port = std::move(port), responder](Result<void> done) {
          responder.answer(answer(std::move(done)));
        });
      });
}

}  // namespace

std::vector<lib::Command> window_port_commands(AppPortFactory make_port) {
  std::vector<Command> commands;
  // Most answer nothing: the page learns only that the step was taken.
  auto add = [&](Command command, lib::answer::Type type = lib::answer::nothing()) {
    commands.push_back(std::move(command).answers(std::move(type)));
  };
  add(waiting_port_command<NoArgs>(
      "show_main_window", make_port,
      [](AppPort& app, NoArgs, Done done) { show_main_window(app, std::move(done)); }));
  add(port_command<NoArgs>("hide_to_widget", make_port,
                           [](AppPort& app, NoArgs) { return answer(hide_to_widget(app)); }));
  add(waiting_port_command<NoArgs>(
      "toggle_main_window", make_port,
      [](AppPort& app, NoArgs, Done done) { toggle_main_window(app, std::move(done)); }));
  add(port_command<NoArgs>("show_widget_window", make_port,
                           [](AppPort& app, NoArgs) { return answer(show_widget_window(app)); }));
  add(port_command<NoArgs>("hide_widget_window", make_port,
                           [](AppPort& app, NoArgs) { return answer(hide_widget_window(app)); }));
  add(port_command<EnabledArgs>("set_widget_session_enabled", make_port,
                                [](AppPort& app, const EnabledArgs& args) {
                                  return answer(set_widget_session_enabled(app, args.enabled));
                                }));
  add(port_command<NoArgs>(
          "get_main_window_taskbar_hidden_state", make_port,
          [](AppPort& app, NoArgs) { return answer(get_main_window_taskbar_hidden_state(app)); }),
      lib::answer::record({{"hidden", lib::answer::boolean()}}));
  add(port_command<UnreadArgs>("update_unread_count", make_port,
                               [](AppPort& app, const UnreadArgs& args) {
                                 return answer(update_unread_count(app, args.unread_count));
                               }));
  add(port_command<MainSizeArgs>(
      "ensure_main_window_size", make_port, [](AppPort& app, const MainSizeArgs& args) {
        return answer(ensure_main_window_size(app, {.min_width = args.min_width,
                                                    .min_height = args.min_height,
                                                    .target_width = args.target_width,
                                                    .target_height = args.target_height}));
      }));
  add(waiting_port_command<PositionArgs>(
      "set_widget_position", make_port, [](AppPort& app, const PositionArgs& args, Done done) {
        set_widget_position(app, args.x, args.y, std::move(done));
      }));
  add(waiting_port_command<OffsetArgs>("move_widget_by", make_port,
                                       [](AppPort& app, const OffsetArgs& args, Done done) {
                                         move_widget_by(app, args.dx, args.dy, std::move(done));
                                       }));
  add(port_command<NoArgs>("start_widget_drag", make_port,
                           [](AppPort& app, NoArgs) { return answer(start_widget_drag(app)); }));
  // The pauses between focus attempts leave the worker free; the port lives until the answer.
  add(lib::deferred_command<NoArgs>(
          "focus_widget_window", CommandMode::Async,
          [make_port](NoArgs, const CommandContext& context, lib::Responder responder) {
            std::shared_ptr<AppPort> port = make_port(context.app);
            AppPort& app = *port;
            focus_widget_window(app, [port = std::move(port), responder](Result<bool> focused) {
              responder.answer(answer(std::move(focused)));
            });
          }),
      lib::answer::boolean());
  return commands;
}

}  // namespace lumo::native::window
