/*
 * Defines the command that joins a title and a text, puts the result on the clipboard and answers
 * null, or a command error if the clipboard cannot be reached.
 */
#include "share/share_text.h"

namespace lumo::share {
namespace {

// Either string may be empty; share_content drops the separating newline for an empty title.
struct ShareArgs {
  std::string title;
  std::string text;
  static constexpr auto fields() {
    return std::tuple{record::field("title", &ShareArgs::title),
                      record::field("text", &ShareArgs::text)};
  }
};

}  // namespace

std::vector<lib::Command> share_commands() {
  return {lib::command<ShareArgs>(
              "share_text",
              // The clipboard belongs to the main thread, and setting its text is quick.
              lib::CommandMode::Sync,
              [](const ShareArgs& args, const lib::CommandContext&) -> lib::CommandResult {
                auto written = write_clipboard_text(share_content(args.title, args.text));
                if (!written)
                  return fail(lib::CommandError(std::move(written.error())));
                return lumo::Json(nullptr);
              })
              .answers(lib::answer::nothing())};
}

}  // namespace lumo::share
