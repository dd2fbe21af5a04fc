#include "share/share_text.h"

namespace lumo::share {

std::vector<lib::Command> share_commands() {
  return {lib::Command{
      "share_text",
      // The clipboard belongs to the main thread, and setting its text is quick.
      lib::CommandMode::Sync,
      {lib::arg<std::string>("title"), lib::arg<std::string>("text")},
      [](const lib::CommandArgs& args, const lib::CommandContext&) -> lib::CommandResult {
        auto written = write_clipboard_text(
            share_content(args.get<std::string>("title"), args.get<std::string>("text")));
        if (!written)
          return fail(lib::CommandError(std::move(written.error())));
        return lumo::Json(nullptr);
      }}};
}

}  // namespace lumo::share
