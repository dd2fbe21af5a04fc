#include "lumo/framework/app.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app_core.h"
#include "gtk/asset_scheme.h"
#include "gtk/automation.h"
#include "gtk/deferred_pages.h"
#include "gtk/download_policy.h"
#include "gtk/malloc_arenas.h"
#include "gtk/native_window.h"
#include "gtk/painting_mode.h"
#include "gtk/web_sandbox.h"
#include "gtk/window_icons.h"
#include "ipc/caller.h"
#include "log.h"
#include "lumo/shutdown.h"
#include "paths.h"
#include "plugins/builtin.h"

namespace lumo::framework {
namespace {

// Every window hidden and a dialog alone that says why (a desktop user sees no standard error);
// the run ends with status 1 once it is closed, or at once without a display. Main thread.
void show_fatal_error_dialog(AppCore& core, const std::string& text) {
  for (const auto& [label, window] : core.windows)
    gtk_widget_hide(GTK_WIDGET(window->window));
  if (gdk_display_get_default() == nullptr) {
    core.quit(1);
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), core.context.product_name.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  auto* weak = new std::weak_ptr<AppCore>(core.weak_from_this());
  // Closing the dialog in any way destroys it, and that ends the run.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        if (auto alive = static_cast<std::weak_ptr<AppCore>*>(data)->lock())
          alive->quit(1);
      }),
      weak, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<AppCore>*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

constexpr std::string_view kAutomationFlag = "--automation";
// How long the exit waits for running background tasks once the shutdown flag is raised.
constexpr std::chrono::milliseconds kShutdownGrace{3000};

}  // namespace

void fail_setup(AppCore& core, const std::string& error) {
  const std::string text = "Failed to setup app: " + error;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  show_fatal_error_dialog(core, text);
}

namespace {

gtk::SandboxNote create_web_context(AppCore& core) {
  const std::string data_dir = core.paths.data_dir + "/webview";
  const std::string cache_dir = core.paths.cache_dir + "/webview";
  const bool folders_made = (g_mkdir_with_parents(data_dir.c_str(), 0700) == 0) &
                            (g_mkdir_with_parents(cache_dir.c_str(), 0700) == 0);
  // Fixed directories: local storage, IndexedDB and cookies outlive the process.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const std::string cookies = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  core.web_context = gtk::GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager));
  g_object_unref(manager);
  // The pages come from the application's own scheme and from blobs, and there is no history to
  // go back in: the web browser's cache model would keep up to half a gigabyte of decoded
  // resources and whole pages in each web process for a visit back that never comes.
  webkit_web_context_set_cache_model(core.web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  // bubblewrap binds these folders into every web process, which without them could not start
  // at all: such a run goes without the sandbox, and start-up stops on the application's own
  // check of its data folder, with its dialog.
  gtk::SandboxNote sandbox =
      folders_made ? gtk::apply_web_sandbox(core.web_context.get(), core.sandbox_probe)
                   : gtk::SandboxNote{true,
                                      "[webview] event=sandbox state=unavailable reason=\"the web "
                                      "views' data folders cannot be created\""};
  gtk::register_asset_scheme(core);
  gtk::connect_download_policy(core);
  if (core.automation)
    gtk::enable_automation(core);
  return sandbox;
}

// Once the loop is up: plugins, configured windows, setup hook, Ready.
void start(AppCore& core) {
  const gtk::SandboxNote sandbox = create_web_context(core);
  gtk::set_default_window_icons(core.window_icons);
  const AppHandle app = core.handle();
  for (const auto& plugin : core.plugins) {
    if (auto done = plugin->setup(app); !done) {
      fail_setup(core, done.error());
      return;
    }
  }
  bool first_shown = true;
  for (const auto& window : core.context.windows) {
    if (!window.create)
      continue;
    if (auto done = core.window_system->create_window(window); !done) {
      fail_setup(core, done.error());
      return;
    }
    // The hidden windows' pages wait for the first frame of the first window shown.
    if (window.visible && std::exchange(first_shown, false))
      gtk::hold_hidden_pages_until_first_frame(core, window.label);
  }
  // Nothing to wait for: no window shown at start has a page.
  if (!core.holding_pages)
    core.first_screen_done = true;
  if (core.setup_hook) {
    AppHandle hook_app = core.handle();
    if (auto done = core.setup_hook(hook_app); !done) {
      fail_setup(core, done.error());
      return;
    }
  }
  // Now that the setup (the application's log among it) is done.
  if (sandbox.warning)
    log_warning(sandbox.line);
  else
    log_info(sandbox.line);
  RunEvent ready;
  ready.kind = RunEventKind::Ready;
  core.dispatch_run_event(ready);
}

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                    gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  const std::vector<std::string> args = arguments_of(command_line);
  if (!core.started) {
    core.started = true;
    core.running = true;
    g_application_hold(application);
    // bubblewrap's trial start runs beside the rest of the start-up; the web context takes it.
    core.sandbox_probe = gtk::start_bubblewrap_probe();
    for (const auto& plugin : core.plugins)
      plugin->on_first_launch(args);
    runtime::post_to_main([weak = core.weak_from_this()] {
      if (auto alive = weak.lock())
        start(*alive);
    });
    return 0;
  }
  const char* cwd = g_application_command_line_get_cwd(command_line);
  const AppHandle app = core.handle();
  for (const auto& plugin : core.plugins)
    plugin->on_second_launch(app, args, cwd ? cwd : "");
  return 0;
}

void on_activate(GApplication*, gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  if (!core.started)
    return;
  RunEvent reopen;
  reopen.kind = RunEventKind::Reopen;
  for (const auto& [label, window] : core.windows) {
    if (gtk_widget_get_visible(GTK_WIDGET(window->window)))
      reopen.has_visible_windows = true;
  }
  core.dispatch_run_event(reopen);
}

// Runs `work` on another thread while this (main) thread keeps serving the main loop, so that
// tasks waiting for the main thread can finish.
void serve_main_loop_until(const std::function<void()>& work) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    work();
    finished = true;
    g_main_context_wakeup(g_main_context_default());
  });
  while (!finished)
    g_main_context_iteration(g_main_context_default(), TRUE);
  worker.join();
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
}

}  // namespace

App::App() : m_core(std::make_shared<AppCore>()) {
  m_core->plugins.push_back(plugins::event_plugin());
  m_core->plugins.push_back(plugins::window_plugin());
  m_core->plugins.push_back(plugins::webview_plugin());
  m_core->plugins.push_back(plugins::app_plugin());
}

App::~App() = default;

App& App::plugin(std::unique_ptr<Plugin> plugin) {
  m_core->plugins.push_back(std::move(plugin));
  return *this;
}

App& App::setup(SetupHook hook) {
  m_core->setup_hook = std::move(hook);
  return *this;
}

App& App::on_window_event(WindowEventHandler handler) {
  m_core->window_event_handlers.push_back(std::move(handler));
  return *this;
}

App& App::on_run_event(RunEventHandler handler) {
  m_core->run_event_handler = std::move(handler);
  return *this;
}

App& App::text_payload_commands(std::vector<std::string> names) {
  m_core->text_payload_commands.insert(names.begin(), names.end());
  return *this;
}

App& App::first_screen_reported(std::chrono::milliseconds fallback) {
  m_core->first_screen_fallback = fallback;
  return *this;
}

App& App::window_icons(std::vector<std::span<const std::uint8_t>> pngs) {
  m_core->window_icons = std::move(pngs);
  return *this;
}

App& App::guest_assets(std::string scheme, std::string path_prefix) {
  m_core->guest_scheme = std::move(scheme);
  m_core->guest_path_prefix = std::move(path_prefix);
  return *this;
}

App& App::invoke_handler(InvokeHandler handler) {
  m_core->invoke_handler = std::move(handler);
  return *this;
}

void App::show_fatal_error(const std::string& text) const {
  runtime::run_or_post_to_main([core = m_core, text] {
    if (core->running)
      show_fatal_error_dialog(*core, text);
  });
}

std::map<std::string, std::vector<std::string>> App::plugin_commands() const {
  std::map<std::string, std::vector<std::string>> names;
  for (const auto& plugin : m_core->plugins) {
    auto& listed = names[plugin->name()];
    for (const auto& [command, run] : plugin->commands())
      listed.push_back(command);
  }
  return names;
}

AppHandle App::handle() const {
  return AppHandle(m_core);
}

int App::run(AppContext context, int argc, char** argv) {
  AppCore& core = *m_core;
  // Window positions must mean the same on every desktop: X11 (XWayland under Wayland).
  setenv("GDK_BACKEND", "x11", 1);
  gtk::choose_painting_mode();
  gtk::limit_web_process_arenas();
  runtime::mark_main_thread();
  core.context = std::move(context);
  core.paths = paths_for(core.context.identifier);
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == kAutomationFlag)
      core.automation = true;
  }
  const std::string& dev_url = core.context.dev_server_url;
  if (core.context.development && !dev_url.empty() && !ipc::url_origin(dev_url).empty()) {
    core.local_origin = ipc::url_origin(dev_url);
  } else {
    core.local_origin = std::string(gtk::kAssetOrigin);
  }
  core.local_base = core.local_origin + "/";
  if (!g_application_id_is_valid(core.context.identifier.c_str())) {
    std::fprintf(stderr, "Failed to setup app: invalid application identifier `%s`\n",
                 core.context.identifier.c_str());
    return 1;
  }
  const bool single_instance = core.find_plugin("single-instance") != nullptr;
  const auto flags = static_cast<GApplicationFlags>(
      G_APPLICATION_HANDLES_COMMAND_LINE | (single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
  GtkApplication* application = gtk_application_new(core.context.identifier.c_str(), flags);
  core.gtk_app = application;
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &core);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &core);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  const bool primary = core.started;

  // Clean-up: windows first (no exit request for them), then the runtime.
  core.running = false;
  core.started = false;
  std::vector<GtkWidget*> remaining;
  for (const auto& [label, entry] : core.windows)
    remaining.push_back(GTK_WIDGET(entry->window));
  for (GtkWidget* widget : remaining)
    gtk_widget_destroy(widget);
  if (primary) {
    RunEvent exit;
    exit.kind = RunEventKind::Exit;
    exit.exit_code = core.exit_code;
    core.dispatch_run_event(exit);
  }
  // Long blocking work (transfers) sees the flag and gives up; queued work is dropped.
  lumo::shutdown::request();
  bool drained = true;
  serve_main_loop_until([&core, &drained] { drained = core.pools.shutdown(kShutdownGrace); });
  if (!drained) {
    // A task that ignores the flag must not keep the process alive, nor run on under the static
    // destructors of a normal exit.
    std::fprintf(stderr, "lumo runtime: background work still running %lld ms after exit\n",
                 static_cast<long long>(kShutdownGrace.count()));
    std::fflush(stderr);
    std::_Exit(primary ? core.exit_code.load() : status);
  }
  core.web_context.reset();
  core.gtk_app = nullptr;
  g_object_unref(application);
  return primary ? core.exit_code.load() : status;
}

}  // namespace lumo::framework
