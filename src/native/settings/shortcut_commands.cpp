#include <memory>
#include <utility>

#include "native/settings/settings_commands.h"
#include "native/settings/settings_facilities.h"
#include "native/window/framework_window_port.h"

namespace lumo::native::settings {
namespace {

using platform::shortcuts::KeyState;
using platform::shortcuts::ShortcutHandler;

// What a press of each kind does. The handlers run on the main thread and must not block; they
// hold the application weakly, as the facility lives in its state. The toggle is queued on the
// main thread, out of the key event's handling: its window calls are then that thread's own, so
// each toggle runs in one go and the next press toggles only after it, never side by side.
ShortcutHandler handler_for(ShortcutKind kind, const framework::AppHandle& app) {
  return [kind, weak = app.downgrade()](KeyState state) {
    if (state != KeyState::Pressed)
      return;
    auto alive = weak.upgrade();
    if (!alive)
      return;
    const framework::AppHandle handle = std::move(*alive);
    switch (kind) {
      case ShortcutKind::ToggleMainWindow:
        handle.run_on_main_thread([handle] { window::toggle_main_window(handle); });
        break;
      case ShortcutKind::Screenshot:
        (void)handle.emit("capture-screenshot-shortcut", nullptr);
        break;
      case ShortcutKind::OpenQuickSettings:
        (void)handle.emit("open-quick-settings-shortcut", nullptr);
        break;
    }
  };
}

Result<std::shared_ptr<ShortcutFacility>> shortcut_facility_of(const framework::AppHandle& app) {
  auto facility = app.state<ShortcutFacility>();
  if (!facility)
    return fail(std::string("the global shortcut facility is not set up"));
  if (!facility->shortcuts)
    return fail(facility->unavailable);
  return facility;
}

lib::CommandResult register_kind(const framework::AppHandle& app, ShortcutKind kind,
                                 std::string_view accelerator) {
  auto facility = shortcut_facility_of(app);
  if (!facility)
    return fail(lib::CommandError(std::move(facility.error())));
  auto& slot = (*facility)->slots[static_cast<std::size_t>(kind)];
  if (auto registered = register_tracked_shortcut(*(*facility)->shortcuts, slot, kind, accelerator,
                                                  handler_for(kind, app));
      !registered)
    return fail(lib::CommandError(std::move(registered.error())));
  return lib::Json(nullptr);
}

struct ShortcutArgs {
  std::string shortcut;
  static constexpr auto fields() {
    return std::tuple{record::field("shortcut", &ShortcutArgs::shortcut)};
  }
};

lib::Command register_command(std::string name, ShortcutKind kind) {
  return lib::command<ShortcutArgs>(
             std::move(name), lib::CommandMode::Async,
             [kind](const ShortcutArgs& args,
                    const lib::CommandContext& context) -> lib::CommandResult {
               auto shortcut = required_shortcut(args.shortcut);
               if (!shortcut)
                 return fail(lib::CommandError(std::move(shortcut.error())));
               return register_kind(context.app, kind, *shortcut);
             })
      .answers(lib::answer::nothing());
}

}  // namespace

std::vector<lib::Command> shortcut_commands() {
  return {
      register_command("register_toggle_main_window_shortcut", ShortcutKind::ToggleMainWindow),
      register_command("register_screenshot_shortcut", ShortcutKind::Screenshot),
      lib::command<lib::NoArgs>(
          "register_open_quick_settings_shortcut", lib::CommandMode::Async,
          [](lib::NoArgs, const lib::CommandContext& context) -> lib::CommandResult {
            return register_kind(context.app, ShortcutKind::OpenQuickSettings,
                                 kQuickSettingsAccelerator);
          })
          .answers(lib::answer::nothing()),
      lib::command<lib::NoArgs>(
          "unregister_toggle_main_window_shortcut", lib::CommandMode::Async,
          [](lib::NoArgs, const lib::CommandContext& context) -> lib::CommandResult {
            auto facility = shortcut_facility_of(context.app);
            if (!facility)
              return fail(lib::CommandError(std::move(facility.error())));
            constexpr auto kind = ShortcutKind::ToggleMainWindow;
            auto& slot = (*facility)->slots[static_cast<std::size_t>(kind)];
            if (auto done = unregister_tracked_shortcut(*(*facility)->shortcuts, slot, kind); !done)
              return fail(lib::CommandError(std::move(done.error())));
            return lib::Json(nullptr);
          })
          .answers(lib::answer::nothing()),
  };
}

}  // namespace lumo::native::settings
