#include "downloads/downloads_commands.h"

#include <thread>

#include "downloads/downloads_attachment_file.h"
#include "downloads/downloads_attachment_to_downloads.h"
#include "downloads/downloads_folder.h"
#include "downloads/downloads_generated_file.h"
#include "lib/blocking.h"

namespace lumo::downloads {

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
  return nlohmann::json(std::move(*result));
}

}  // namespace

std::vector<lib::Command> downloads_commands() {
  std::vector<lib::Command> commands;
  commands.push_back(lib::Command{
      "download_attachment_to_downloads",
      lib::CommandMode::Sync,
      {lib::arg<std::string>("url"), lib::optional_arg<std::string>("fileName")},
      [](const lib::CommandArgs& args, const lib::CommandContext&) -> lib::CommandResult {
        // Synchronous: the download runs while the call is being answered.
        return answer(download_attachment_to_downloads(args.get<std::string>("url"),
                                                       args.get_optional<std::string>("fileName"),
                                                       user_downloads_dir()));
      }});
  commands.push_back(lib::Command{
      "download_attachment_file",
      lib::CommandMode::Async,
      {lib::arg<std::string>("url"), lib::optional_arg<std::string>("fileName")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(
            lib::run_blocking(context.app, [url = args.get<std::string>("url"),
                                            name = args.get_optional<std::string>("fileName")] {
              return download_attachment_file(url, name, user_downloads_dir(),
                                              default_attachment_hooks());
            }));
      }});
  commands.push_back(lib::Command{
      "save_generated_file_to_downloads",
      lib::CommandMode::Async,
      {lib::optional_arg<std::string>("contentBase64"), lib::optional_arg<std::string>("fileName"),
       lib::optional_arg<std::string>("subDirectory")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        return answer(lib::run_blocking(
            context.app, [content = args.get_optional<std::string>("contentBase64"),
                          name = args.get_optional<std::string>("fileName"),
                          folder = args.get_optional<std::string>("subDirectory")] {
              return save_generated_file_to_downloads(content, name, folder, user_downloads_dir());
            }));
      }});
  return commands;
}

}  // namespace lumo::downloads
