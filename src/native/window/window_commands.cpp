#include "native/window/window_commands.h"

#include "native/window/content_inset.h"
#include "native/window/framework_window_port.h"
#include "native/window/window_command_table.h"

namespace lumo::native::window {

std::vector<lib::Command> window_commands() {
  std::vector<lib::Command> commands = window_port_commands(
      [](const framework::AppHandle& app) { return make_framework_app_port(app); });
  commands.push_back(lib::command<lib::NoArgs>(
                         "get_main_window_content_layout_inset", lib::CommandMode::Sync,
                         [](lib::NoArgs, const lib::CommandContext& context) -> lib::CommandResult {
                           auto inset = get_main_window_content_layout_inset(context.app);
                           if (!inset)
                             return fail(lib::CommandError(std::move(inset.error())));
                           return to_json(*inset);
                         })
                         .answers(lib::answer::record({{"top", lib::answer::number()},
                                                       {"right", lib::answer::number()},
                                                       {"bottom", lib::answer::number()},
                                                       {"left", lib::answer::number()}})));
  // The main page has drawn the first screen the user waits for (the sign-in page or the error
  // screen): the start-up work kept back for it may run now.
  commands.push_back(lib::command<lib::NoArgs>(
                         "report_first_screen_drawn", lib::CommandMode::Sync,
                         [](lib::NoArgs, const lib::CommandContext& context) -> lib::CommandResult {
                           if (context.caller.window_label == "main")
                             context.app.first_screen_drawn();
                           return Json(nullptr);
                         })
                         .answers(lib::answer::nothing()));
  return commands;
}

}  // namespace lumo::native::window
