#include "native/tray/tray_app.h"

#include <map>
#include <mutex>

#include "native/tray/tray.h"
#include "native/tray/tray_platform.h"
#include "native/window/framework_window_port.h"
#include "native/window/unread_projection.h"

namespace lumo::native::tray {
namespace {

using framework::AppHandle;

// The application's trays by identifier, kept in the framework's state once built.
struct AppTrays {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<TrayBackend>, std::less<>> by_id;
};

std::shared_ptr<TrayBackend> find_tray(const AppHandle& app, std::string_view id) {
  auto trays = app.state<AppTrays>();
  if (!trays)
    return nullptr;
  std::lock_guard lock(trays->mutex);
  auto found = trays->by_id.find(id);
  return found == trays->by_id.end() ? nullptr : found->second;
}

class FrameworkTrayApp final : public TrayApp {
 public:
  explicit FrameworkTrayApp(AppHandle app) : m_app(std::move(app)) {}

  void exit(int code) override { m_app.exit(code); }

  void spawn_window_task(WindowTask operation) override {
    m_app.spawn([app = m_app, operation = std::move(operation)] {
      std::shared_ptr<window::AppPort> port = window::make_framework_app_port(app);
      window::AppPort& windows = *port;
      operation(windows, [port](Result<void>) {});
    });
  }

  void open_main_devtools() override {
    if (auto main = m_app.get_window("main"))
      (void)main->open_devtools();
  }

 private:
  AppHandle m_app;
};

RunOnMainThread main_thread_of(const AppHandle& app) {
  return [app](std::function<void()> fn) { app.run_on_main_thread_sync(std::move(fn)); };
}

}  // namespace

Result<void> setup_tray(const AppHandle& app) {
  auto trays = app.state<AppTrays>();
  if (!trays) {
    trays = std::make_shared<AppTrays>();
    app.manage(trays);
  }
  PlatformTrayHost host(app.identifier(), app.product_name(), main_thread_of(app),
                        [trays](const std::string& id, std::shared_ptr<PlatformTrayBackend> tray) {
                          std::lock_guard lock(trays->mutex);
                          trays->by_id[id] = std::move(tray);
                        });
  return setup_tray(host, std::make_shared<FrameworkTrayApp>(app), kBuildEnvironment);
}

// The whole update runs on the main thread, where the tray's calls are made: a caller on another
// thread then holds no lock of the update while it waits for that thread, and the main thread
// (a window operation there reapplies the count) never waits for such a caller.
Result<void> update_tray_unread_count(const AppHandle& app, std::uint32_t count) {
  const std::shared_ptr<TrayBackend> tray = find_tray(app, kTrayId);
  return app.run_on_main_thread_sync(
      [tray, count] { return update_tray_unread_count(tray.get(), count); });
}

UnreadProjectionHook::UnreadProjectionHook(const framework::App& app) {
  // The handle is taken per update: it is valid only once the application runs.
  window::set_tray_unread_updater(
      [&app](std::uint32_t count) { return update_tray_unread_count(app.handle(), count); });
}

UnreadProjectionHook::~UnreadProjectionHook() {
  window::set_tray_unread_updater(nullptr);
}

}  // namespace lumo::native::tray
