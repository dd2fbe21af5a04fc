// The log commands as the application registers them: the log directory comes from the
// framework's per-application paths. Kept apart so that code which passes its own directory
// does not need the framework.
#include "logging/log_commands.h"
#include "lumo/framework/app_handle.h"

namespace lumo::logging {

std::vector<lib::Command> logging_commands() {
  return logging_commands([](const lib::CommandContext& context) -> Result<std::filesystem::path> {
    if (!context.app.is_valid())
      return fail(std::string("application handle is not available"));
    const std::string& dir = context.app.paths().log_dir;
    if (dir.empty())
      return fail(std::string("no log directory is configured"));
    return std::filesystem::path(dir);
  });
}

}  // namespace lumo::logging
