#include "downloads/downloads_commands.h"

#include <cstdint>
#include <functional>
#include <optional>

#include "downloads/downloads_attachment_file.h"
#include "downloads/downloads_attachment_to_downloads.h"
#include "downloads/downloads_folder.h"
#include "downloads/downloads_generated_file.h"

namespace lumo::downloads {

AttachmentDownloadHooks default_attachment_hooks(const framework::AppHandle& app) {
  return AttachmentDownloadHooks{
      // The pending attempt does not keep the application alive: once it is gone (or the timer
      // is dropped at exit) the resume goes unrun and the page is told the call failed.
      [weak = app.downgrade()](std::chrono::milliseconds pause, std::function<void()> resume) {
        const std::optional<framework::AppHandle> app = weak.upgrade();
        if (!app)
          return;
        app->spawn_after(static_cast<std::uint64_t>(pause.count()),
                         [weak, resume = std::move(resume)] {
                           if (const std::optional<framework::AppHandle> live = weak.upgrade())
                             live->spawn_blocking(resume);
                         });
      },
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

// download_attachment_to_downloads and download_attachment_file.
struct AttachmentArgs {
  std::string url;
  std::optional<std::string> file_name;
  static constexpr auto fields() {
    return std::tuple{record::field("url", &AttachmentArgs::url),
                      record::field("fileName", &AttachmentArgs::file_name)};
  }
};

struct GeneratedFileArgs {
  std::optional<std::string> content_base64;
  std::optional<std::string> file_name;
  std::optional<std::string> sub_directory;
  static constexpr auto fields() {
    return std::tuple{record::field("contentBase64", &GeneratedFileArgs::content_base64),
                      record::field("fileName", &GeneratedFileArgs::file_name),
                      record::field("subDirectory", &GeneratedFileArgs::sub_directory)};
  }
};

}  // namespace

std::vector<lib::Command> downloads_commands() {
  // Each of these touches the disk or the network: they run on the blocking pool.
  std::vector<lib::Command> commands;
  commands.push_back(
      lib::command<AttachmentArgs>(
          "download_attachment_to_downloads", lib::CommandMode::Blocking,
          [](const AttachmentArgs& args, const lib::CommandContext&) -> lib::CommandResult {
            // The page awaits the answer; the download runs on the blocking pool meanwhile.
            return answer(
                download_attachment_to_downloads(args.url, args.file_name, user_downloads_dir()));
          })
          .answers(downloaded_file_answer()));
  // The pauses between its attempts are timers: no thread of the pool sleeps through them.
  commands.push_back(lib::deferred_command<AttachmentArgs>(
                         "download_attachment_file", lib::CommandMode::Blocking,
                         [](const AttachmentArgs& args, const lib::CommandContext& context,
                            lib::Responder responder) {
                           download_attachment_file(args.url, args.file_name, user_downloads_dir(),
                                                    default_attachment_hooks(context.app),
                                                    [responder](Result<std::string> saved) {
                                                      responder.answer(answer(std::move(saved)));
                                                    });
                         })
                         .answers(lib::answer::text()));
  commands.push_back(
      lib::command<GeneratedFileArgs>(
          "save_generated_file_to_downloads", lib::CommandMode::Blocking,
          [](const GeneratedFileArgs& args, const lib::CommandContext&) -> lib::CommandResult {
            return answer(save_generated_file_to_downloads(
                args.content_base64, args.file_name, args.sub_directory, user_downloads_dir()));
          })
          .answers(lib::answer::text()));
  return commands;
}

}  // namespace lumo::downloads
