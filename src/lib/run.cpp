/*
 * Assembles the application and runs it. The command table is filled first, then plugins, window
 * and run handlers and the start-up steps are attached to the framework's App, and control stays
 * in its run call until the application ends. A page's request goes through the invoke handler to
 * a Dispatcher, which looks to the shared table and answers through the request's resolver. A
 * second launch and a reopen both end in the same show-main task.
 */
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_icon/app_icon.h"
#include "lib/app_commands.h"
#include "lib/app_lib.h"
#include "lib/context_thread.h"
#include "lib/dev_platform_origin.h"
#include "lib/dispatcher.h"
#include "lib/window_events.h"
#include "logging/logging.h"
#include "lumo/framework/app.h"
#include "lumo/framework/builtin_plugins.h"
#include "media_file/media_file.h"
#include "native/settings/settings_facilities.h"
#include "native/tray/tray_app.h"
#include "pexo_bridge/pexo_bridge.h"

namespace lumo::app_lib {
namespace {

using framework::AppHandle;

// The returned handler keeps a reference to `app`, so that App has to outlive it; the table is
// held by shared ownership instead.
framework::InvokeHandler make_invoke_handler(std::shared_ptr<const lib::CommandTable> table,
                                             const framework::App& app) {
  // The handle is taken per request: it is only valid once the application runs.
  return [table = std::move(table), &app, lanes = std::make_shared<lib::SerialLanes>()](
             framework::InvokeRequest request, framework::Resolver resolver) {
    const AppHandle handle = request.app.is_valid() ? request.app : app.handle();
    // Each request gets a dispatcher of its own, but `lanes` is one object for them all. With
    // lanes per dispatcher, two requests on the same lane could overtake each other.
    lib::Dispatcher dispatcher(
        table, handle,
        {[handle](std::function<void()> task) { handle.spawn(std::move(task)); },
         [handle](std::function<void()> task) { handle.spawn_blocking(std::move(task)); }, lanes});
    return dispatcher.handle({std::move(request.command), std::move(request.payload),
                              request.is_bytes, std::move(request.caller),
                              std::move(request.repeated_fields), std::move(request.payload_text)},
                             [resolver](lib::CommandResult result) {
                               if (result) {
                                 resolver.resolve(std::move(*result));
                               } else {
                                 resolver.reject(std::move(result.error().value));
                               }
                             });
  };
}

// Runs the steps in order; the first failure ends them and is the answer.
Result<void> run_steps(const std::vector<SetupStep>& steps, const AppHandle& handle) {
  for (const auto& step : steps) {
    if (auto done = step.run(handle); !done)
      return done;
  }
  return {};
}

}  // namespace

void add_plugins(framework::App& app) {
  app.plugin(
         framework::plugins::single_instance([](const AppHandle& handle, std::vector<std::string>,
                                                std::string) { start_show_main_task(handle); }))
      .plugin(framework::plugins::deep_link())
      .plugin(pexo_bridge::init())
      // A page reads only the media files the user chose here.
      .plugin(framework::plugins::dialog([](const std::vector<std::string>& paths) {
        media_file::picked_files().remember(paths);
      }))
      .plugin(native::settings::global_shortcut_plugin())
      .plugin(native::settings::launch_at_login_plugin())
      .plugin(native::settings::notification_plugin());
#ifdef LUMO_DEV_PLATFORM_AT_RUN_TIME
  app.plugin(dev_platform_origin_plugin(std::getenv(kDevPlatformOriginVariable)));
#endif
}

int run(int argc, char** argv) {
  auto table = std::make_shared<lib::CommandTable>();
  // This runs before the App exists and before a setup step installs the logger, so a failure goes
  // to standard error and gives exit code 1.
  if (auto registered = register_app_commands(*table); !registered) {
    std::fprintf(stderr, "building the command table failed: %s\n", registered.error().c_str());
    return 1;
  }

  framework::App app;
  add_plugins(app);
  // The framework reports a failed step (standard error, then a dialog alone).
  app.first_screen_reported(kFirstScreenFallback)
      .window_icons(app_icon::window_icon_pngs())
      .guest_assets(std::string(pexo_bridge::kBundledPagesScheme),
                    std::string(pexo_bridge::kBundledPagesPath))
      .setup([](AppHandle& handle) -> Result<void> {
        // A failed step returns before the later work is registered, so the after-first-screen
        // steps are not queued for a start that failed.
        if (auto done = run_steps(setup_steps(), handle); !done)
          return done;
        // The stored callback holds only a weak handle, so it does not keep the application alive.
        // If the application is gone by then, it runs no step and reports success.
        handle.after_first_screen([weak = handle.downgrade()]() -> Result<void> {
          const auto alive = weak.upgrade();
          return alive ? run_steps(after_first_screen_steps(), *alive) : Result<void>{};
        });
        return {};
      })
      .on_window_event(
          [&app](const framework::Window& window, const framework::WindowEvent& event) {
            // Capturing `app` by reference works because it is a local of this function, which is
            // still on the stack while app.run is executing.
            handle_window_event(app.handle(), window, event);
          })
      .on_run_event([](const AppHandle& handle, const framework::RunEvent& event) {
        // A launcher activating the running instance is Linux's dock click.
        if (event.kind == framework::RunEventKind::Reopen)
          start_show_main_task(handle);
        else if (event.kind == framework::RunEventKind::Exit)
          end_run(handle);
      })
      .invoke_handler(make_invoke_handler(table, app));
  // The handler received a copy of the shared pointer, so `table` can still be read here. The
  // names must be collected after registration, which is what fills the table.
  std::vector<std::string> text_payloads;
  for (const auto* command : table->commands()) {
    if (command->takes_payload_text)
      text_payloads.push_back(command->name);
  }
  app.text_payload_commands(std::move(text_payloads));

  // The hook needs a name to live until app.run returns; a temporary would end at this line.
  // Declared after `app`, it is destroyed before it.
  const native::tray::UnreadProjectionHook tray_unread_hook(app);
  framework::AppContext context = build_context_on_large_stack(lumo_generated_context);
  return app.run(std::move(context), argc, argv);
}

}  // namespace lumo::app_lib
