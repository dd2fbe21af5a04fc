#include "opener/opener_commands.h"

#include "lib/blocking.h"
#include "opener/opener.h"

namespace lumo::opener {
namespace {

lib::CommandResult answer(Result<void> result) {
  if (!result)
    return fail(lib::CommandError(std::move(result.error())));
  return nlohmann::json(nullptr);
}

}  // namespace

std::vector<lib::Command> opener_commands() {
  std::vector<lib::Command> commands;
  commands.push_back(lib::Command{
      "open_path",
      lib::CommandMode::Async,
      {lib::arg<std::string>("path")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(lib::run_blocking(context.app, [path = args.get<std::string>("path")] {
          return open_path(path, launch_default_for_uri);
        }));
      }});
  commands.push_back(lib::Command{
      "open_screen_recording_settings",
      lib::CommandMode::Async,
      {},
      [](const lib::CommandArgs&, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(lib::run_blocking(context.app, [] {
          return open_screen_recording_settings(find_program, spawn_program);
        }));
      }});
  return commands;
}

}  // namespace lumo::opener
