#include "native/window/framework_window_port.h"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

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

// How long a worker waits for the window manager to carry out a move or resize.
constexpr int kGeometryPolls = 50;
constexpr std::chrono::milliseconds kGeometryPollInterval{10};

class FrameworkWindowPort final : public WindowPort {
 public:
  FrameworkWindowPort(std::shared_ptr<WindowState> state, Window window)
      : m_state(std::move(state)), m_window(std::move(window)) {}

  [[nodiscard]] const std::string& label() const override { return m_window.label(); }
  [[nodiscard]] WindowState& state() override { return *m_state; }

  Result<void> show() override { return m_window.show(); }
  Result<void> hide() override { return m_window.hide(); }
  Result<void> unminimize() override { return m_window.unminimize(); }
  Result<void> set_focus() override { return m_window.set_focus(); }
  Result<void> set_skip_taskbar(bool skip) override { return m_window.set_skip_taskbar(skip); }
  Result<void> start_dragging() override { return m_window.start_dragging(); }

  Result<bool> is_visible() override { return m_window.is_visible(); }
  Result<bool> is_minimized() override { return m_window.is_minimized(); }
  Result<bool> is_maximized() override { return m_window.is_maximized(); }
  Result<bool> is_fullscreen() override { return m_window.is_fullscreen(); }
  Result<bool> is_focused() override { return m_window.is_focused(); }

  Result<PhysicalPosition> outer_position() override { return m_window.outer_position(); }
  Result<PhysicalSize> outer_size() override { return m_window.outer_size(); }
  Result<PhysicalSize> inner_size() override { return m_window.inner_size(); }
  Result<double> scale_factor() override { return m_window.scale_factor(); }
  Result<std::optional<Monitor>> current_monitor() override { return m_window.current_monitor(); }
  Result<std::optional<Monitor>> primary_monitor() override { return m_window.primary_monitor(); }

  Result<void> set_min_inner_size(LogicalSize size) override { return m_window.set_min_size(size); }
  Result<void> set_inner_size(LogicalSize size) override { return m_window.set_size(size); }
  Result<void> set_inner_size_physical(PhysicalSize size) override {
    auto scale = m_window.scale_factor();
    if (!scale)
      return fail(scale.error());
    return m_window.set_size({size.width / *scale, size.height / *scale});
  }
  Result<void> set_outer_position(PhysicalPosition position) override {
    return m_window.set_position(position);
  }

  void await_outer_geometry(PhysicalPosition position, std::optional<PhysicalSize> size) override {
    // The main thread cannot wait for events it has to process itself.
    if (AppHandle::is_main_thread())
      return;
    for (int poll = 0; poll < kGeometryPolls; ++poll) {
      // Each query is a round trip through the main loop, which handles the configure events.
      auto reported_position = m_window.outer_position();
      auto reported_size = m_window.outer_size();
      if (!reported_position || !reported_size)
        return;
      if (*reported_position == position && (!size || *reported_size == *size))
        return;
      std::this_thread::sleep_for(kGeometryPollInterval);
    }
  }

 private:
  std::shared_ptr<WindowState> m_state;
  Window m_window;
};

// The application's task-bar presence: what each window had before it was taken out.
struct TaskbarPresence {
  std::mutex mutex;
  bool hidden = false;
  std::map<std::string, bool> skip_before;
};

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

  std::shared_ptr<WindowPort> find_window(const std::string& label) override {
    auto window = m_app.get_window(label);
    if (!window)
      return nullptr;
    return std::make_shared<FrameworkWindowPort>(m_state, std::move(*window));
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
    TaskbarPresence& presence = *m_app.manage<TaskbarPresence>();
    std::lock_guard lock(presence.mutex);
    if (!visible) {
      if (presence.hidden)
        return {};
      for (const std::string& label : m_app.window_labels()) {
        auto window = m_app.get_window(label);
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
      auto window = m_app.get_window(label);
      if (!window)
        continue;
      if (auto done = window->set_skip_taskbar(skip); !done)
        return done;
    }
    presence.skip_before.clear();
    presence.hidden = false;
    return {};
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

std::shared_ptr<WindowPort> make_framework_window_port(const AppHandle& app, Window window) {
  return std::make_shared<FrameworkWindowPort>(app.manage<WindowState>(), std::move(window));
}

WindowState& window_state(const AppHandle& app) {
  return *app.manage<WindowState>();
}

Result<void> show_main_window(const AppHandle& app) {
  return show_main_window(*make_framework_app_port(app));
}

Result<void> hide_to_widget(const AppHandle& app) {
  return hide_to_widget(*make_framework_app_port(app));
}

Result<void> toggle_main_window(const AppHandle& app) {
  return toggle_main_window(*make_framework_app_port(app));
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

Result<void> fit_main_window_to_work_area(const AppHandle& app) {
  auto main = make_framework_app_port(app)->find_window("main");
  if (!main)
    return {};
  auto fitted = fit_main_window_to_work_area(*main);
  if (!fitted)
    return fail(fitted.error());
  return {};
}

Result<void> repair_main_window_after_restore(const AppHandle& app) {
  auto main = make_framework_app_port(app)->find_window("main");
  if (!main)
    return {};
  return repair_main_window_after_restore(*main);
}

void log_window_state(std::string_view phase, const AppHandle& app, const Window& window) {
  FrameworkWindowPort port(app.manage<WindowState>(), window);
  log_window_state(phase, port);
}

void log_window_diagnostics(std::string_view phase, const AppHandle& app, const Window& window) {
  FrameworkWindowPort port(app.manage<WindowState>(), window);
  log_window_diagnostics(phase, port);
}

}  // namespace lumo::native::window
