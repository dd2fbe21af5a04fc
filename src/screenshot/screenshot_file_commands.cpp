#include "screenshot/screenshot_file_commands.h"

#include <thread>

#include "desktop_update/desktop_update_downloads.h"
#include "http/http_blocking.h"
#include "screenshot/screenshot_attachment_download.h"
#include "screenshot/screenshot_generated_file.h"
#include "screenshot/screenshot_open_path.h"

namespace lumo::screenshot {

AttachmentDownloadHooks default_attachment_hooks() {
  return AttachmentDownloadHooks{
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
      [](logging::Level level, const std::string& line) {
        logging::write(level, kAttachmentLogTarget, line);
      }};
}

namespace {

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
  std::vector<lib::Command> commands;
  commands.push_back(lib::Command{
      "download_attachment_file",
      lib::CommandMode::Async,
      {lib::arg<std::string>("url"), lib::optional_arg<std::string>("fileName")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(
            http::run_blocking(context.app, [url = args.get<std::string>("url"),
                                             name = args.get_optional<std::string>("fileName")] {
              return download_attachment_file(url, name, desktop_update::user_downloads_dir(),
                                              default_attachment_hooks());
            }));
      }});
  commands.push_back(lib::Command{
      "save_generated_file_to_downloads",
      lib::CommandMode::Async,
      {lib::optional_arg<std::string>("contentBase64"), lib::optional_arg<std::string>("fileName"),
       lib::optional_arg<std::string>("subDirectory")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(http::run_blocking(
            context.app, [content = args.get_optional<std::string>("contentBase64"),
                          name = args.get_optional<std::string>("fileName"),
                          folder = args.get_optional<std::string>("subDirectory")] {
              return save_generated_file_to_downloads(content, name, folder,
                                                      desktop_update::user_downloads_dir());
            }));
      }});
  commands.push_back(lib::Command{
      "open_path",
      lib::CommandMode::Async,
      {lib::arg<std::string>("path")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(http::run_blocking(context.app, [path = args.get<std::string>("path")] {
          return open_path(path, launch_default_for_uri);
        }));
      }});
  commands.push_back(lib::Command{
      "open_screen_recording_settings",
      lib::CommandMode::Async,
      {},
      [](const lib::CommandArgs&, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(http::run_blocking(context.app, [] {
          return open_screen_recording_settings(find_program, spawn_program);
        }));
      }});
  return commands;
}

}  // namespace lumo::screenshot
