#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "db/db_connection.h"
#include "device/device_info.h"
#include "lib/app_lib.h"
#include "lib/link_handler.h"
#include "lib/window_events.h"
#include "logging/logging.h"
#include "logging/run_marker.h"
#include "lumo/framework/app.h"
#include "lumo/framework/builtin_plugins.h"
#include "native/call_core/core_library.h"
#include "native/tray/tray_app.h"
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

// The framework's own lines (navigation refusals, web process deaths) join the log.
void forward_framework_line(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
  const auto mapped =
      (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0 ? logging::Level::Error
      : (level & G_LOG_LEVEL_WARNING) != 0                      ? logging::Level::Warn
      : (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0 ? logging::Level::Info
                                                                : logging::Level::Debug;
  logging::write(mapped, "framework", message ? message : "");
}

Result<void> register_log_plugin(const AppHandle& app) {
  auto installed = logging::setup_logger({.log_dir = app.paths().log_dir,
                                          .product_name = app.product_name(),
                                          .level = logging::Level::Info,
                                          .console = true,
                                          .clock = {}});
  if (installed) {
    g_log_set_handler(
        framework::kLogDomain,
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        forward_framework_line, nullptr);
  }
  return installed;
}

Result<void> log_version(const AppHandle& app) {
  logging::info(kLogTarget, "应用启动，版本: {}", app.version());
  return {};
}

// The run leaves a marker that a clean exit removes (see end_run); one found at start means the
// run before died, and the log says so and where that run's lines are.
Result<void> mark_run_start(const AppHandle& app) {
  auto marker =
      logging::RunMarker::start(app.paths().log_dir, std::chrono::system_clock::now(), ::getpid());
  if (!marker) {
    logging::warn(kLogTarget, "[run] phase=mark_start_failed error={}", marker.error());
    return {};
  }
  if (const auto& previous = marker->previous()) {
    std::string lines = std::string(logging::kAppLogFileName);
    for (const auto& kept : logging::kept_files()) {
      if (kept.filename() == logging::previous_log_file(logging::kAppLogFileName))
        lines = kept.filename().string();
    }
    logging::warn(kLogTarget,
                  "[run] phase=previous_run_not_ended_cleanly pid={} started={} lines_in={}",
                  previous->pid, previous->started.empty() ? "unknown" : previous->started, lines);
  }
  app.manage(std::make_shared<logging::RunMarker>(std::move(*marker)));
  return {};
}

Result<void> open_default_database(const AppHandle& app) {
  db::Database& database = *app.manage<db::Database>();
  database.set_data_dir_resolver(
      [data_dir = app.paths().data_dir]() -> Result<std::filesystem::path> {
        if (data_dir.empty())
          return fail(std::string("the data directory is unknown"));
        return std::filesystem::path(data_dir);
      });
  auto opened = database.init_with_account(std::nullopt);
  // A damaged file does not stop the start: the pages' own set-up meets it again and offers to
  // rebuild it (the error is in the log already). Any other failure ends the start.
  if (!opened && database.damaged_file()) {
    logging::error(kLogTarget, "[db] phase=open_default_database result=damaged_file");
    return {};
  }
  return opened;
}

Result<void> listen_for_deep_links(const AppHandle& app) {
  app.listen("deep-link://new-url", [app](const std::string& payload) {
    auto links = read_deep_link_payload(payload, app.deep_link_schemes());
    if (!links) {
      logging::warn(kLogTarget, "[deep-link] event=ignored reason={}", links.error());
      return;
    }
    if (links->ignored > 0) {
      logging::warn(kLogTarget, "[deep-link] event=ignored reason=not_a_configured_scheme count={}",
                    links->ignored);
    }
    if (!links->urls.empty()) {
      logging::info(kLogTarget, "[deep-link] event=show_main count={}", links->urls.size());
      start_show_main_task(app);
    }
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
  native::window::fit_main_window_to_work_area(app);
  return {};
}

// Whether the call library loads, and its version; start-up goes on without it. Loading it
// touches the disk, so it runs on the blocking pool beside the start.
Result<void> log_core_library_status(const AppHandle& app) {
  app.spawn_blocking([] { native::call_core::log_core_library_status(); });
  return {};
}

// Every request of the page carries this machine's record: it is read beside the start, so the
// first requests (the login code among them) do not wait for its tools.
Result<void> read_device_info(const AppHandle& app) {
  app.spawn_blocking([] { (void)device::system_device_info(); });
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
  return window->add_accelerator("<Control>q", [weak = app.downgrade()] {
    if (auto alive = weak.upgrade())
      alive->exit(0);
  });
}

}  // namespace

const std::vector<SetupStep>& setup_steps() {
  static const std::vector<SetupStep> steps = {
      {"resolve_log_dir", resolve_log_dir},
      {"create_log_dir", create_log_dir},
      {"register_log_plugin", register_log_plugin},
      {"log_version", log_version},
      {"mark_run_start", mark_run_start},
      {"open_default_database", open_default_database},
      {"listen_for_deep_links", listen_for_deep_links},
      {"register_link_handler", register_link_handler},
      {"sync_main_window_min_size", sync_main_window_min_size},
      {"fit_main_window_to_work_area", fit_main_window_to_work_area},
      {"read_device_info", read_device_info},
      {"log_core_library_status", log_core_library_status},
      {"install_quit_shortcut", install_quit_shortcut},
      {"start_widget_visibility_sync", start_widget_visibility_sync},
  };
  return steps;
}

const std::vector<SetupStep>& after_first_screen_steps() {
  // The tray's session-bus set-up does not compete with the page the user is waiting for.
  static const std::vector<SetupStep> steps = {
      {"setup_tray", native::tray::setup_tray},
  };
  return steps;
}

void end_run(const AppHandle& app) {
  const auto marker = app.state<logging::RunMarker>();
  if (!marker)
    return;
  if (auto ended = marker->end(); !ended)
    logging::warn(kLogTarget, "[run] phase=mark_end_failed error={}", ended.error());
}

Result<DeepLinkPayload> read_deep_link_payload(std::string_view payload,
                                               const std::vector<std::string>& schemes) {
  const auto parsed = lumo::Json::parse(payload, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array())
    return fail(std::string("payload_not_an_array"));
  DeepLinkPayload out;
  for (const auto& url : parsed) {
    if (url.is_string() &&
        framework::plugins::is_deep_link_url(url.get_ref<const std::string&>(), schemes)) {
      out.urls.push_back(url.get<std::string>());
    } else {
      ++out.ignored;
    }
  }
  return out;
}

}  // namespace lumo::app_lib
