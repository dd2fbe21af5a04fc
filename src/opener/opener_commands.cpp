/*
 * Binds the opener functions to two named commands, passing in the real launcher, finder and
 * spawner and turning their results into command answers.
 */
#include "opener/opener_commands.h"

#include "opener/opener.h"

namespace lumo::opener {
namespace {

// Success becomes JSON null, as neither command has a value to return; a failure keeps its text
// inside a CommandError.
lib::CommandResult answer(Result<void> result) {
  if (!result)
    return fail(lib::CommandError(std::move(result.error())));
  return lumo::Json(nullptr);
}

// fields() ties the argument key "path" to the member, so the key and the member can be renamed
// separately.
struct OpenPathArgs {
  std::string path;
  static constexpr auto fields() { return std::tuple{record::field("path", &OpenPathArgs::path)}; }
};

}  // namespace

std::vector<lib::Command> opener_commands() {
  // Both start a child process: they run on the blocking pool.
  std::vector<lib::Command> commands;
  commands.push_back(
      lib::command<OpenPathArgs>(
          "open_path", lib::CommandMode::Blocking,
          [](const OpenPathArgs& args, const lib::CommandContext&) -> lib::CommandResult {
            // The error already carries its prefix from open_path, so answer() adds no text.
            return answer(open_path(args.path, launch_default_for_uri));
          })
          .answers(lib::answer::nothing()));
  commands.push_back(
      lib::command<lib::NoArgs>("open_screen_recording_settings", lib::CommandMode::Blocking,
                                [](lib::NoArgs, const lib::CommandContext&) -> lib::CommandResult {
                                  return answer(
                                      open_screen_recording_settings(find_program, spawn_program));
                                })
          .answers(lib::answer::nothing()));
  return commands;
}

}  // namespace lumo::opener
