// Windows held in memory, with a fake window manager that tests drive: monitors with their
// scale and work area, a focus that takes a given number of requests, and configure events that
// arrive late. Every request is written to a journal in order, and a failure can be injected at
// a named request. Main thread, like every window system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/framework/window_system.h"

namespace lumo::framework {

// Requests in the order they were made: "main.show", "widget.set_position(10, 20)", ... Whoever
// shares the journal (an application fake) may write its own requests into it.
struct RequestJournal {
  std::vector<std::string> entries;
  // Request that fails, from which call on (1: the first).
  std::map<std::string, int> failing;
  std::map<std::string, int> calls;

  // Records the request; its injected failure, if any.
  Result<void> record(const std::string& request);
};

struct MemoryWindow {
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  // The window manager gives the focus at this set_focus of a visible window (0: never).
  int focus_on_attempt = 1;
  int focus_requests = 0;
  bool skip_taskbar = false;
  // What the window reports (physical pixels); the frame is added to the inner size.
  PhysicalPosition position{100, 100};
  PhysicalSize inner{1000, 800};
  PhysicalSize frame{0, 28};
  std::optional<LogicalSize> min_size;
};

class MemoryWindowSystem final : public WindowSystem {
 public:
  MemoryWindowSystem();

  // The monitors, the primary first. A window is on the monitor that holds its top-left
  // corner and takes that monitor's scale; off every monitor it has none and scale 1.
  std::vector<Monitor> monitors;
  // With late configures a size or position request is only queued: the window reports it once
  // deliver_configures() runs, as a window manager that has not answered yet.
  bool late_configures = false;
  std::shared_ptr<RequestJournal> journal = std::make_shared<RequestJournal>();

  // Adds (or replaces) a window; its state, for the test to arrange and read.
  MemoryWindow& add(const std::string& label);
  void remove(const std::string& label);
  // The state of a window that exists.
  [[nodiscard]] MemoryWindow& window(const std::string& label);
  // Carries out the queued requests and ends the geometry waits they satisfy.
  void deliver_configures();
  // Ends every geometry wait still open, as when their limit has passed.
  void expire_geometry_waits();
  [[nodiscard]] std::size_t open_geometry_waits() const { return m_waits.size(); }

  bool has_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  Result<void> show(const std::string& label) override;
  Result<void> hide(const std::string& label) override;
  Result<void> unminimize(const std::string& label) override;
  Result<void> set_focus(const std::string& label) override;
  Result<void> set_skip_taskbar(const std::string& label, bool skip) override;
  Result<bool> is_skip_taskbar(const std::string& label) override;
  Result<void> start_dragging(const std::string& label) override;
  Result<bool> is_visible(const std::string& label) override;
  Result<bool> is_minimized(const std::string& label) override;
  Result<bool> is_maximized(const std::string& label) override;
  Result<bool> is_fullscreen(const std::string& label) override;
  Result<bool> is_focused(const std::string& label) override;
  Result<void> set_min_size(const std::string& label, std::optional<LogicalSize> size) override;
  Result<void> set_size(const std::string& label, LogicalSize size) override;
  Result<void> set_position(const std::string& label, PhysicalPosition position) override;
  Result<PhysicalPosition> outer_position(const std::string& label) override;
  Result<PhysicalSize> outer_size(const std::string& label) override;
  Result<PhysicalSize> inner_size(const std::string& label) override;
  Result<double> scale_factor(const std::string& label) override;
  Result<std::optional<Monitor>> current_monitor(const std::string& label) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  void when_outer_geometry(const std::string& label, PhysicalPosition position,
                           std::optional<PhysicalSize> size, std::chrono::milliseconds limit,
                           std::function<void()> then) override;

 private:
  struct Pending {
    std::string label;
    std::optional<PhysicalPosition> position;
    std::optional<PhysicalSize> inner;
  };
  struct Wait {
    std::string label;
    PhysicalPosition position;
    std::optional<PhysicalSize> size;
    std::function<void()> then;
  };

  Result<MemoryWindow*> request(const std::string& label, const std::string& name);
  Result<bool> flag(const std::string& label, const std::string& name, bool MemoryWindow::*member);
  void configure(Pending pending);
  [[nodiscard]] std::optional<Monitor> monitor_of(const MemoryWindow& window) const;
  [[nodiscard]] bool reports(const Wait& wait) const;
  void apply(const Pending& pending);
  void end_satisfied_waits();

  std::map<std::string, MemoryWindow> m_windows;
  std::vector<Pending> m_pending;
  std::vector<Wait> m_waits;
};

// A running application whose windows live in a MemoryWindowSystem, for tests of code written
// against AppHandle and Window. The thread that builds it is the application's main thread:
// window calls made there run at once, and work posted to it from the worker pool runs while
// run_until() turns the main loop.
class MemoryApp {
 public:
  MemoryApp();
  ~MemoryApp();
  MemoryApp(const MemoryApp&) = delete;
  MemoryApp& operator=(const MemoryApp&) = delete;

  [[nodiscard]] const AppHandle& handle() const { return m_handle; }
  [[nodiscard]] MemoryWindowSystem& windows() const { return *m_windows; }
  // Turns the main loop until `done` holds or `limit` has passed; whether it holds.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const;

 private:
  std::shared_ptr<MemoryWindowSystem> m_windows;
  AppHandle m_handle;
};

}  // namespace lumo::framework
