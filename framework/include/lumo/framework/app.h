// The application builder: plugins, handlers and the run of the GTK main loop.
//
//   lumo::framework::App app;
//   app.plugin(lumo::framework::plugins::single_instance(on_second_launch))
//      .setup([](AppHandle& handle) -> Result<void> { ... })
//      .on_window_event(...)
//      .on_run_event(...)
//      .invoke_handler(dispatch);
//   return app.run(std::move(context), argc, argv);
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/framework/context.h"
#include "lumo/framework/events.h"
#include "lumo/framework/invoke.h"
#include "lumo/framework/plugin.h"
#include "lumo/result.h"

namespace lumo::framework {

// The GLib log domain of the framework's own lines (navigation refusals, web process deaths):
// the application may route it into its log with g_log_set_handler().
inline constexpr const char* kLogDomain = "LumoFramework";

using SetupHook = std::function<Result<void>(AppHandle& app)>;
using WindowEventHandler = std::function<void(const Window& window, const WindowEvent& event)>;
using RunEventHandler = std::function<void(const AppHandle& app, const RunEvent& event)>;
// The application's own commands (names without "plugin:"). Returns false when the name is not
// one of them; the framework then rejects the call with "Command {} not found".
using InvokeHandler = std::function<bool(InvokeRequest request, Resolver resolver)>;

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Plugins are set up in the order they are registered, after the built-in ones.
  App& plugin(std::unique_ptr<Plugin> plugin);
  App& setup(SetupHook hook);
  // Window-event handlers are appended; each sees every event.
  App& on_window_event(WindowEventHandler handler);
  App& on_run_event(RunEventHandler handler);
  App& invoke_handler(InvokeHandler handler);
  // Application commands that take their payload as JSON text (`InvokeRequest::payload_text`)
  // instead of a parsed value: the text is checked but no tree is built for it.
  App& text_payload_commands(std::vector<std::string> names);
  // The page of the first window shown at start tells when its first screen is drawn
  // (AppHandle::first_screen_drawn), instead of its first frame after the load counting as that.
  // Until then the pages of hidden windows and the after_first_screen tasks wait, at most
  // `fallback` from the start of the run.
  App& first_screen_reported(std::chrono::milliseconds fallback);
  // The application's icon, one PNG per size: every window shows it. The bytes must outlive
  // the run (compiled-in data).
  App& window_icons(std::vector<std::span<const std::uint8_t>> pngs);
  // The assets whose path begins with `path_prefix` ("/guest/") are also served on
  // "<scheme>://localhost/" (the same paths, no fallback to another page): an origin other
  // than the application's, for pages it hosts without making them its own. A web view showing
  // one is never the local page; it gets only what a capability grants that origin as a remote
  // page, and WebKit keeps its storage apart from the application's.
  App& guest_assets(std::string scheme, std::string path_prefix);

  // Runs the application on the calling thread, which becomes the main thread; returns the exit
  // status. Order: plugin setups, configured windows, setup hook, Ready. A failing plugin setup
  // or setup hook prints "Failed to setup app: {}" on standard error, hides every window and
  // shows that text in a dialog alone; the run ends with status 1 once the dialog is closed
  // (at once without a display).
  // `--automation` among the arguments allows WebDriver sessions. A second launch hands its
  // arguments to the running instance and returns 0. A context built for development with a
  // dev server URL loads its pages from that server instead of the asset table.
  int run(AppContext context, int argc, char** argv);

  // Hides every window and shows `text` in an error dialog alone; the run ends with status 1
  // once the dialog is closed (at once without a display). For an error the application cannot
  // go on after; a failing setup step shows its "Failed to setup app: {}" text this way.
  // Any thread; nothing happens when the application is not running.
  void show_fatal_error(const std::string& text) const;

  // The command names of every registered plugin (the built-in ones too), by plugin name.
  [[nodiscard]] std::map<std::string, std::vector<std::string>> plugin_commands() const;

  // The handle of the application (valid once run() has started).
  [[nodiscard]] AppHandle handle() const;

 private:
  std::shared_ptr<AppCore> m_core;
};

}  // namespace lumo::framework
