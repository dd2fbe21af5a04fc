/*
 * Gives the page two commands that read and change whether the application starts at login, and
 * joins the settings commands into one list. Each handler gets the facility through facility_of,
 * then passes its entry to platform::autostart. A failure at either step becomes the command's
 * error.
 */
#include <memory>

#include "native/settings/settings_commands.h"
#include "native/settings/settings_facilities.h"

namespace lumo::native::settings {
namespace {

// A facility can be missing altogether or present with a text in `unavailable`; that text is then
// the error. An empty text means usable, so the handlers need no check of their own.
Result<std::shared_ptr<LaunchAtLoginFacility>> facility_of(const framework::AppHandle& app) {
  auto facility = app.state<LaunchAtLoginFacility>();
  if (!facility)
    return fail(std::string("the launch-at-login facility is not set up"));
  if (!facility->unavailable.empty())
    return fail(facility->unavailable);
  return facility;
}

struct EnabledArgs {
  bool enabled = false;
  static constexpr auto fields() {
    return std::tuple{record::field("enabled", &EnabledArgs::enabled)};
  }
};

}  // namespace

std::vector<lib::Command> launch_at_login_commands() {
  return {
      lib::command<lib::NoArgs>(
          "get_launch_at_login_enabled", lib::CommandMode::Async,
          [](lib::NoArgs, const lib::CommandContext& context) -> lib::CommandResult {
            auto facility = facility_of(context.app);
            if (!facility)
              return fail(lib::CommandError(std::move(facility.error())));
            // Asked anew on each call; no state is remembered here.
            auto enabled = platform::autostart::is_enabled((*facility)->entry);
            if (!enabled)
              return fail(lib::CommandError(std::move(enabled.error())));
            return lib::Json(*enabled);
          })
          .answers(lib::answer::boolean()),
      lib::command<EnabledArgs>(
          "set_launch_at_login_enabled", lib::CommandMode::Async,
          [](const EnabledArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
            auto facility = facility_of(context.app);
            if (!facility)
              return fail(lib::CommandError(std::move(facility.error())));
            // The reference stays valid because `facility` shares ownership until the handler
            // returns.
            const auto& entry = (*facility)->entry;
            auto done = args.enabled ? platform::autostart::enable(entry)
                                     : platform::autostart::disable(entry);
            if (!done)
              return fail(lib::CommandError(std::move(done.error())));
            return lib::Json(nullptr);
          })
          .answers(lib::answer::nothing()),
  };
}

std::vector<lib::Command> settings_commands() {
  std::vector<lib::Command> commands = notification_commands();
  // The list holds plain function pointers of one type, so a further group must also take no
  // arguments and return a vector of commands. Notification commands come first, then shortcuts,
  // then launch at login.
  for (auto* more : {&shortcut_commands, &launch_at_login_commands}) {
    for (auto& command : more())
      commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace lumo::native::settings
