#include <memory>

#include "native/settings/settings_commands.h"
#include "native/settings/settings_facilities.h"

namespace lumo::native::settings {
namespace {

Result<std::shared_ptr<LaunchAtLoginFacility>> facility_of(const framework::AppHandle& app) {
  auto facility = app.state<LaunchAtLoginFacility>();
  if (!facility)
    return fail(std::string("the launch-at-login facility is not set up"));
  if (!facility->unavailable.empty())
    return fail(facility->unavailable);
  return facility;
}

}  // namespace

std::vector<lib::Command> launch_at_login_commands() {
  return {
      lib::Command{
          "get_launch_at_login_enabled",
          lib::CommandMode::Async,
          {},
          [](const lib::CommandArgs&, const lib::CommandContext& context) -> lib::CommandResult {
            auto facility = facility_of(context.app);
            if (!facility)
              return fail(lib::CommandError(std::move(facility.error())));
            auto enabled = platform::autostart::is_enabled((*facility)->entry);
            if (!enabled)
              return fail(lib::CommandError(std::move(enabled.error())));
            return lib::Json(*enabled);
          }},
      lib::Command{"set_launch_at_login_enabled",
                   lib::CommandMode::Async,
                   {lib::arg<bool>("enabled")},
                   [](const lib::CommandArgs& args,
                      const lib::CommandContext& context) -> lib::CommandResult {
                     auto facility = facility_of(context.app);
                     if (!facility)
                       return fail(lib::CommandError(std::move(facility.error())));
                     const auto& entry = (*facility)->entry;
                     auto done = args.get<bool>("enabled") ? platform::autostart::enable(entry)
                                                           : platform::autostart::disable(entry);
                     if (!done)
                       return fail(lib::CommandError(std::move(done.error())));
                     return lib::Json(nullptr);
                   }},
  };
}

std::vector<lib::Command> settings_commands() {
  std::vector<lib::Command> commands = notification_commands();
  for (auto* more : {&shortcut_commands, &launch_at_login_commands}) {
    for (auto& command : more())
      commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace lumo::native::settings
