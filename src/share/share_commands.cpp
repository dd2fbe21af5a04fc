#include "lib/blocking.h"
#include "share/share_text.h"

namespace lumo::share {

std::vector<lib::Command> share_commands() {
  return {lib::Command{
      "share_text",
      lib::CommandMode::Async,
      {lib::arg<std::string>("title"), lib::arg<std::string>("text")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        const std::string content =
            share_content(args.get<std::string>("title"), args.get<std::string>("text"));
        const framework::AppHandle app = context.app;
        auto written = lib::run_blocking(app, [app, content] {
          return app.run_on_main_thread_sync([&content] { return write_clipboard_text(content); });
        });
        if (!written)
          return fail(lib::CommandError(std::move(written.error())));
        return nlohmann::json(nullptr);
      }}};
}

}  // namespace lumo::share
