#include "native/window/framework_window_port.h"

#include "native/window/framework_window.h"

#include <fmt/format.h>

#include <atomic>
#include <map>

#include "logging/logging.h"
#include "native/window/launcher_entry.h"
#include "native/window/main_window_size.h"
#include "native/window/unread_projection.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_visibility.h"

namespace lumo::native::window {
namespace {

using framework::AppHandle;
using framework::Window;

// The application's task-bar presence: what each window had before it was taken out. Read and
// changed on the main thread only.
struct TaskbarPresence {
  bool hidden = false;
  std::map<std::string, bool> skip_before;
};

// Takes the application's windows out of the task bar (or puts them back as they were). Main
// thread: the presence and the windows' hints change in one go, and no lock is held while a
// window call waits for that thread.
Result<void> apply_app_taskbar_visible(const AppHandle& app, bool visible) {
  TaskbarPresence& presence = *app.manage<TaskbarPresence>();
  if (!visible) {
    if (presence.hidden)
      return {};
    for (const std::string& label : app.window_labels()) {
      auto window = app.get_window(label);
      if (!window)
        continue;
      auto skip = window->is_skip_taskbar();
      if (!skip)
        return fail(skip.error());
      presence.skip_before.emplace(label, *skip);
      if (auto done = window->set_skip_taskbar(true); !done)
        return done;
    }
    presence.hidden = true;
    return {};
  }
  if (!presence.hidden)
    return {};
  for (const auto& [label, skip] : presence.skip_before) {
    auto window = app.get_window(label);
    if (!window)
      continue;
    if (auto done = window->set_skip_taskbar(skip); !done)
      return done;
  }
  presence.skip_before.clear();
  presence.hidden = false;
  return {};
}

// A failed launcher badge is logged once per outage: again only after one went through.
void report_launcher_badge_outcome(const Result<void>& outcome) {
  static std::atomic<bool> failing{false};
  if (outcome) {
    failing = false;
    return;
  }
  if (!failing.exchange(true)) {
    logging::warn(kLogTarget, "[window-unread] phase=update_dock_badge_failed error={}",
                  outcome.error());
  }
}

class FrameworkAppPort final : public AppPort {
 public:
  // A handle of no running application (a command called outside one) finds no windows and
  // keeps its state to itself.
  explicit FrameworkAppPort(AppHandle app)
      : m_app(std::move(app)),
        m_state(m_app.is_valid() ? m_app.manage<WindowState>() : std::make_shared<WindowState>()) {}

  [[nodiscard]] WindowState& state() override { return *m_state; }

  std::optional<Window> find_window(const std::string& label) override {
    if (!m_app.is_valid())
      return std::nullopt;
    return m_app.get_window(label);
  }

  // X11 has no "accept the first click while inactive" switch, so that flag has no effect here.
  Result<void, BuildWindowError> build_window_from_config(const std::string& label,
                                                          bool /*accept_first_mouse*/) override {
    if (!m_app.has_window_config(label))
      return fail(BuildWindowError{BuildWindowError::Kind::ConfigNotFound, {}});
    if (auto built = m_app.create_configured_window(label); !built)
      return fail(BuildWindowError{BuildWindowError::Kind::BuildFailed, built.error()});
    return {};
  }

  Result<void> emit(const std::string& event, const Json& payload) override {
    return m_app.emit(event, payload);
  }
  Result<void> emit_to(const std::string& label, const std::string& event,
                       const Json& payload) override {
    return m_app.emit_to(label, event, payload);
  }

  Result<void> set_app_taskbar_visible(bool visible) override {
    return m_app.run_on_main_thread_sync(
        [app = m_app, visible] { return apply_app_taskbar_visible(app, visible); });
  }

  // The window lookup is the request; the D-Bus signal after it is best effort: a desktop
  // without a session bus or a dock has no badge to show, which must not fail the projection
  // (and with it the tray and the commands that reapply it).
  Result<void> set_badge_count(const std::string& target_label,
                               std::optional<std::uint32_t> count) override {
    if (!m_app.get_window(target_label)) {
      return fail(fmt::format("window not found: {}", target_label));
    }
    report_launcher_badge_outcome(emit_launcher_entry_update_on_session_bus(count));
    return {};
  }

  Result<std::filesystem::path> config_dir() override {
    const std::string& dir = m_app.paths().config_dir;
    if (dir.empty())
      return fail(std::string("the application config directory is unknown"));
    return std::filesystem::path(dir);
  }

  void after(std::chrono::milliseconds delay, std::function<void()> then) override {
    m_app.spawn_after(static_cast<std::uint64_t>(delay.count()), std::move(then));
  }

 private:
  AppHandle m_app;
  std::shared_ptr<WindowState> m_state;
};

}  // namespace

std::unique_ptr<AppPort> make_framework_app_port(const AppHandle& app) {
  return std::make_unique<FrameworkAppPort>(app);
}

WindowState& window_state(const AppHandle& app) {
  return *app.manage<WindowState>();
}

namespace {

// Runs a waiting operation on a port of its own, which lives until the operation is done.
template <class Operation>
void run_waiting(const AppHandle& app, Operation operation, Done done) {
  std::shared_ptr<AppPort> port = make_framework_app_port(app);
  AppPort& windows = *port;
  operation(windows, [port, done = std::move(done)](Result<void> result) {
    if (done)
      done(std::move(result));
  });
}

}  // namespace

void show_main_window(const AppHandle& app, Done done) {
  run_waiting(
      app, [](AppPort& windows, Done then) { show_main_window(windows, std::move(then)); },
      std::move(done));
}

Result<void> hide_to_widget(const AppHandle& app) {
  return hide_to_widget(*make_framework_app_port(app));
}

void toggle_main_window(const AppHandle& app, Done done) {
  run_waiting(
      app, [](AppPort& windows, Done then) { toggle_main_window(windows, std::move(then)); },
      std::move(done));
}

Result<void> show_widget_window(const AppHandle& app) {
  return show_widget_window(*make_framework_app_port(app));
}

Result<void> hide_widget_window(const AppHandle& app) {
  return hide_widget_window(*make_framework_app_port(app));
}

Result<void> hide_main_window_respecting_widget_preference(const AppHandle& app) {
  return hide_main_window_respecting_widget_preference(*make_framework_app_port(app));
}

Result<void> sync_widget_visibility_for_main_window_state(const AppHandle& app) {
  return sync_widget_visibility_for_main_window_state(*make_framework_app_port(app));
}

Result<void> sync_existing_main_window_min_size(const AppHandle& app) {
  return sync_existing_main_window_min_size(*make_framework_app_port(app));
}

Result<void> update_unread_count(const AppHandle& app, std::uint32_t count) {
  return update_unread_count(*make_framework_app_port(app), count);
}

void fit_main_window_to_work_area(const AppHandle& app, Done done) {
  auto main = make_framework_app_port(app)->find_window("main");
  if (!main) {
    if (done)
      done({});
    return;
  }
  fit_main_window_to_work_area(*main, [done = std::move(done)](Result<bool> fitted) {
    if (!done)
      return;
    if (!fitted) {
      done(fail(fitted.error()));
      return;
    }
    done({});
  });
}

void repair_main_window_after_restore(const AppHandle& app, Done done) {
  auto main = make_framework_app_port(app)->find_window("main");
  if (!main) {
    if (done)
      done({});
    return;
  }
  repair_main_window_after_restore(*main, [done = std::move(done)](Result<void> repaired) {
    if (done)
      done(std::move(repaired));
  });
}

}  // namespace lumo::native::window
