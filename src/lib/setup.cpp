#include <gtk/gtk.h>

#include <filesystem>

#include "db/db_connection.h"
#include "lib/app_lib.h"
#include "lib/window_events.h"
#include "logging/logging.h"
#include "native/call_core/core_library.h"
#include "native/window/framework_window_port.h"

namespace lumo::app_lib {
namespace {

using framework::AppHandle;

Result<void> resolve_log_dir(const AppHandle& app) {
  if (app.paths().log_dir.empty())
    return fail(std::string("无法获取日志目录"));
  return {};
}

Result<void> create_log_dir(const AppHandle& app) {
  // A failure here shows up when the log files are opened in the next step.
  (void)logging::create_log_dir(app.paths().log_dir);
  return {};
}

Result<void> register_log_plugin(const AppHandle& app) {
  return logging::setup_logger({.log_dir = app.paths().log_dir,
                                .product_name = app.product_name(),
                                .level = logging::Level::Info,
                                .console = true,
                                .clock = {}});
}

Result<void> log_version(const AppHandle& app) {
  logging::info(kLogTarget, "应用启动，版本: {}", app.version());
  return {};
}

Result<void> open_default_database(const AppHandle& app) {
  db::set_data_dir_resolver([data_dir = app.paths().data_dir]() -> Result<std::filesystem::path> {
    if (data_dir.empty())
      return fail(std::string("the data directory is unknown"));
    return std::filesystem::path(data_dir);
  });
  return db::init_db_with_account(std::nullopt);
}

Result<void> listen_for_deep_links(const AppHandle& app) {
  app.listen("deep-link://new-url", [app](const std::string& payload) {
    if (is_deep_link_payload(payload))
      start_show_main_task(app);
  });
  return {};
}

Result<void> sync_main_window_min_size(const AppHandle& app) {
  if (auto synced = native::window::sync_existing_main_window_min_size(app); synced) {
    logging::info(kLogTarget, "[window-min-size] phase=setup_sync_existing_main_window result=ok");
  } else {
    logging::warn(kLogTarget,
                  "[window-min-size] phase=setup_sync_existing_main_window result=failed error={}",
                  synced.error());
  }
  return {};
}

Result<void> fit_main_window_to_work_area(const AppHandle& app) {
  (void)native::window::fit_main_window_to_work_area(app);
  return {};
}

// Whether the call library loads, and its version; start-up goes on without it.
Result<void> log_core_library_status(const AppHandle&) {
  native::call_core::log_core_library_status();
  return {};
}

Result<void> start_widget_visibility_sync(const AppHandle& app) {
  start_widget_visibility_sync_task(app, 0);
  return {};
}

// Linux has no application menu with a quit item: Ctrl+Q on the main window ends the process.
Result<void> install_quit_shortcut(const AppHandle& app) {
  auto window = app.get_window("main");
  if (!window)
    return {};
  auto handle = window->native_handle();
  if (!handle)
    return fail(handle.error());
  auto* gtk_window = reinterpret_cast<GtkWindow*>(*handle);
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  auto* closure_app = new AppHandle(app);
  GClosure* closure = g_cclosure_new(
      G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) -> gboolean {
        static_cast<AppHandle*>(data)->exit(0);
        return TRUE;
      }),
      closure_app, [](gpointer data, GClosure*) { delete static_cast<AppHandle*>(data); });
  gtk_accel_group_connect(accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE, closure);
  gtk_window_add_accel_group(gtk_window, accelerators);
  g_object_unref(accelerators);
  return {};
}

}  // namespace

const std::vector<SetupStep>& setup_steps() {
  static const std::vector<SetupStep> steps = {
      {"resolve_log_dir", resolve_log_dir},
      {"create_log_dir", create_log_dir},
      {"register_log_plugin", register_log_plugin},
      {"log_version", log_version},
      {"open_default_database", open_default_database},
      {"listen_for_deep_links", listen_for_deep_links},
      {"sync_main_window_min_size", sync_main_window_min_size},
      {"fit_main_window_to_work_area", fit_main_window_to_work_area},
      {"log_core_library_status", log_core_library_status},
      {"install_quit_shortcut", install_quit_shortcut},
      {"start_widget_visibility_sync", start_widget_visibility_sync},
  };
  return steps;
}

bool is_deep_link_payload(std::string_view payload) {
  const auto parsed = nlohmann::json::parse(payload, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array())
    return false;
  for (const auto& url : parsed) {
    if (!url.is_string())
      return false;
  }
  return true;
}

}  // namespace lumo::app_lib
