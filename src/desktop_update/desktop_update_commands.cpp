/*
 * Builds the module's command list: the attachment download defined here, then the entries of
 * update_commands() in their own order.
 */
#include "desktop_update/desktop_update_commands.h"

#include "desktop_update/desktop_update_downloads.h"
#include "desktop_update/update_commands.h"

namespace lumo::desktop_update {

std::vector<lib::Command> desktop_update_commands() {
  std::vector<lib::Command> commands{lib::Command{
      "download_attachment_to_downloads",
      lib::CommandMode::Blocking,
      {lib::arg<std::string>("url"), lib::optional_arg<std::string>("fileName")},
      [](const lib::CommandArgs& args, const lib::CommandContext&) -> lib::CommandResult {
        // The folder lookup is passed on as a Result, so its failure is reported by the callee,
        // after the URL has been checked.
        auto file = download_attachment_to_downloads(args.get<std::string>("url"),
                                                     args.get_optional<std::string>("fileName"),
                                                     user_downloads_dir());
        if (!file)
          return fail(lib::CommandError(std::move(file.error())));
        // The conversion goes through to_json, giving an object with "path" and "fileName".
        return lumo::Json(*file);
      }}};
  for (auto& command : update_commands())
    commands.push_back(std::move(command));
  return commands;
}

}  // namespace lumo::desktop_update
