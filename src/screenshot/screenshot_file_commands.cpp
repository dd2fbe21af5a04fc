/*
 * Builds the commands that save, download and open files and open the recording settings. Each
 * handler reads its arguments by name, calls one function with what it needs from outside passed
 * in, such as the hooks, the launcher or the downloads directory, and turns the result into the
 * command's answer through answer().
 */
#include "screenshot/screenshot_file_commands.h"

#include <thread>

#include "desktop_update/desktop_update_downloads.h"
#include "screenshot/screenshot_attachment_download.h"
#include "screenshot/screenshot_generated_file.h"
#include "screenshot/screenshot_open_path.h"

namespace lumo::screenshot {

// Filled by position: first the wait, then the log line. The wait sleeps on the calling thread,
// which suits a command on the blocking pool.
AttachmentDownloadHooks default_attachment_hooks() {
  return AttachmentDownloadHooks{
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
      [](logging::Level level, const std::string& line) {
        logging::write(level, kAttachmentLogTarget, line);
      }};
}

namespace {

// Turns an error into a failed command and a value into JSON. A Result<void> has no value to
// convert, so its success answers null; the test must be if constexpr, or the other branch would
// not compile for void.
template <class T>
lib::CommandResult answer(Result<T> result) {
  if (!result)
    return fail(lib::CommandError(std::move(result.error())));
  if constexpr (std::is_void_v<T>) {
    return lumo::Json(nullptr);
  } else {
    return lumo::Json(std::move(*result));
  }
}

}  // namespace

std::vector<lib::Command> file_commands() {
  // Each of these touches the disk, the network or a child process: they run on the blocking
  // pool.
  std::vector<lib::Command> commands;
  // The names in the argument list and in the get calls are tied by spelling alone, so change both
  // together. The downloads directory is asked for on each call, not at registration.
  commands.push_back(lib::Command{
      "download_attachment_file",
      lib::CommandMode::Blocking,
      {lib::arg<std::string>("url"), lib::optional_arg<std::string>("fileName")},
      [](const lib::CommandArgs& args, const lib::CommandContext&) -> lib::CommandResult {
        return answer(download_attachment_file(
            args.get<std::string>("url"), args.get_optional<std::string>("fileName"),
            desktop_update::user_downloads_dir(), default_attachment_hooks()));
      }});
  commands.push_back(lib::Command{
      "save_generated_file_to_downloads",
      lib::CommandMode::Blocking,
      {lib::optional_arg<std::string>("contentBase64"), lib::optional_arg<std::string>("fileName"),
       lib::optional_arg<std::string>("subDirectory")},
      [](const lib::CommandArgs& args, const lib::CommandContext&) -> lib::CommandResult {
        return answer(save_generated_file_to_downloads(
            args.get_optional<std::string>("contentBase64"),
            args.get_optional<std::string>("fileName"),
            args.get_optional<std::string>("subDirectory"), desktop_update::user_downloads_dir()));
      }});
  commands.push_back(lib::Command{
      "open_path",
      lib::CommandMode::Blocking,
      {lib::arg<std::string>("path")},
      [](const lib::CommandArgs& args, const lib::CommandContext&) -> lib::CommandResult {
        return answer(open_path(args.get<std::string>("path"), launch_default_for_uri));
      }});
  commands.push_back(
      lib::Command{"open_screen_recording_settings",
                   lib::CommandMode::Blocking,
                   {},
                   [](const lib::CommandArgs&, const lib::CommandContext&) -> lib::CommandResult {
                     return answer(open_screen_recording_settings(find_program, spawn_program));
                   }});
  return commands;
}

}  // namespace lumo::screenshot
