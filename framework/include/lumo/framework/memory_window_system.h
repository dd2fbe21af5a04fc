// Windows held in memory, with a fake window manager that tests drive: monitors with their
// scale and work area, a focus that takes a given number of requests, configure events that
// arrive late, and what a user does to the windows (move, resize, focus, minimize, close). Window
// events reach the application's handlers as GTK delivers them: resized, moved, focus and scale
// changes from the main loop once their change is carried out, close requests and destruction
// at once. Every request is written to a journal in order, and a failure can be injected at a
// named request. Main thread, like every window system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/framework/events.h"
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
  std::optional<LogicalSize> max_size;
  std::string title;
  bool decorated = true;
  bool resizable = true;
  bool always_on_top = false;
  bool closable = true;
  bool maximizable = true;
  bool minimizable = true;
  // Whether the web view has developer tools, and whether they were opened.
  bool devtools = false;
  bool devtools_open = false;
  ContentInset content_inset;
  // Key combinations ("<Control>q") and what each runs.
  std::map<std::string, std::function<void()>> accelerators;
};

// Where window events go: the application's window-event handlers.
using MemoryWindowEventSink =
    std::function<void(const std::string& label, const WindowEvent& event)>;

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

  // Set by MemoryApp: where the window events go (none: nowhere).
  MemoryWindowEventSink events;

  // Adds (or replaces) a window, mapped with its geometry known; its state, for the test to
  // arrange and read.
  MemoryWindow& add(const std::string& label);
  // The window goes away (destroyed): its Destroyed event is delivered.
  void remove(const std::string& label);
  // The state of a window that exists.
  [[nodiscard]] MemoryWindow& window(const std::string& label);
  // Carries out the queued requests and ends the geometry waits they satisfy.
  void deliver_configures();
  // Ends every geometry wait still open, as when their limit has passed.
  void expire_geometry_waits();
  [[nodiscard]] std::size_t open_geometry_waits() const { return m_waits.size(); }

  // What a user does, through the window manager (not journalled): drags the window to an
  // outer position, resizes it to an inner size, clicks it (the focus moves to it, when it is
  // visible) or another application (none: the focused window loses the focus), minimizes it
  // (it loses the focus), or asks to close it (its close-requested event; destroyed unless a
  // handler prevents it).
  void user_moves(const std::string& label, PhysicalPosition position);
  void user_resizes(const std::string& label, PhysicalSize inner);
  void user_focuses(const std::optional<std::string>& label);
  void user_minimizes(const std::string& label);
  void user_closes(const std::string& label);
  // The user presses a key combination in a window: its action runs when the window has the
  // focus and the combination was added to it. Whether one ran.
  bool user_presses(const std::string& label, const std::string& accelerator);

  bool has_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  // A window from its configuration: logical sizes and positions at its monitor's scale,
  // placed at the configured position or in the middle of the primary work area.
  Result<void> create_window(const WindowConfig& config) override;
  Result<void> show(const std::string& label) override;
  Result<void> hide(const std::string& label) override;
  Result<void> close(const std::string& label) override;
  Result<void> destroy(const std::string& label) override;
  Result<void> minimize(const std::string& label) override;
  Result<void> unminimize(const std::string& label) override;
  Result<void> maximize(const std::string& label) override;
  Result<void> unmaximize(const std::string& label) override;
  Result<void> center(const std::string& label) override;
  Result<void> set_title(const std::string& label, const std::string& title) override;
  Result<std::string> title(const std::string& label) override;
  Result<void> set_resizable(const std::string& label, bool resizable) override;
  Result<void> set_always_on_top(const std::string& label, bool on_top) override;
  Result<void> set_focus(const std::string& label) override;
  Result<void> set_skip_taskbar(const std::string& label, bool skip) override;
  Result<bool> is_skip_taskbar(const std::string& label) override;
  Result<void> start_dragging(const std::string& label) override;
  Result<bool> flag(const std::string& label, WindowFlag flag) override;
  Result<void> set_min_size(const std::string& label, std::optional<LogicalSize> size) override;
  Result<void> set_max_size(const std::string& label, std::optional<LogicalSize> size) override;
  Result<void> set_size(const std::string& label, LogicalSize size) override;
  Result<void> set_position(const std::string& label, PhysicalPosition position) override;
  // The outer size less the frame is the inner size (at least 1 x 1).
  Result<void> set_outer_bounds(const std::string& label, PhysicalPosition position,
                                PhysicalSize size) override;
  Result<PhysicalPosition> outer_position(const std::string& label) override;
  // Below the frame's top and inside its left side (half its width).
  Result<PhysicalPosition> inner_position(const std::string& label) override;
  Result<PhysicalSize> outer_size(const std::string& label) override;
  Result<PhysicalSize> inner_size(const std::string& label) override;
  Result<double> scale_factor(const std::string& label) override;
  Result<std::optional<Monitor>> current_monitor(const std::string& label) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::vector<Monitor>> available_monitors() override;
  // Fails unless the window has developer tools.
  Result<void> open_devtools(const std::string& label) override;
  // "<Modifier>…key", as GTK writes them; fails for another form.
  Result<void> add_accelerator(const std::string& label, const std::string& accelerator,
                               std::function<void()> action) override;
  Result<ContentInset> content_inset(const std::string& label) override;
  // A window held in memory has no toolkit window: fails.
  Result<std::uintptr_t> native_handle(const std::string& label) override;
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
  Result<bool> read_flag(const std::string& label, const std::string& name,
                         bool MemoryWindow::*member);
  // A request that sets a member of the window.
  template <class T>
  Result<void> assign(const std::string& label, const std::string& name, T MemoryWindow::*member,
                      T value);
  void configure(Pending pending);
  [[nodiscard]] std::optional<Monitor> monitor_of(const MemoryWindow& window) const;
  [[nodiscard]] bool reports(const Wait& wait) const;
  void apply(const Pending& pending);
  void end_satisfied_waits();
  // Delivers an event at once, or from the main loop (as GTK's configure and focus events).
  void deliver(const std::string& label, WindowEvent event);
  void post(const std::string& label, WindowEvent event);
  // The focus goes to `label` (none: to no window of the application), with the focus events.
  void move_focus(const std::optional<std::string>& label);
  // A visible window reports its geometry (and its monitor's scale) where it changed since
  // the last report; the first report, when the window is first shown, gives both.
  void report_geometry(const std::string& label);
  void take_arranged(const std::string& label);
  // The close request and, unless prevented, the window's end.
  void request_close(const std::string& label);

  struct Reported {
    PhysicalPosition position;
    PhysicalSize inner;
    double scale = 1;
  };

  std::map<std::string, MemoryWindow> m_windows;
  // What each window last reported to the application (none before its first show).
  std::map<std::string, Reported> m_reported;
  // Windows added by the test whose arranged geometry is not taken as reported yet.
  std::set<std::string> m_arranged;
  std::vector<Pending> m_pending;
  std::vector<Wait> m_waits;
};

// A running application whose windows live in a MemoryWindowSystem, for tests of code written
// against AppHandle and Window. The thread that builds it is the application's main thread:
// window calls made there run at once, and work posted to it from the worker pool runs while
// run_until() turns the main loop.
class MemoryApp {
 public:
  // `paths`: the application's folders (none by default).
  explicit MemoryApp(Paths paths = {});
  // Adds a window to the application's configuration (as if in its configuration file).
  void add_window_config(WindowConfig config) const;
  ~MemoryApp();
  MemoryApp(const MemoryApp&) = delete;
  MemoryApp& operator=(const MemoryApp&) = delete;

  [[nodiscard]] const AppHandle& handle() const { return m_handle; }
  [[nodiscard]] MemoryWindowSystem& windows() const { return *m_windows; }
  // Appends a window-event handler; each sees every event (as App::on_window_event).
  void on_window_event(std::function<void(const Window&, const WindowEvent&)> handler) const;
  // Turns the main loop until `done` holds or `limit` has passed; whether it holds.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const;

 private:
  std::shared_ptr<MemoryWindowSystem> m_windows;
  AppHandle m_handle;
};

}  // namespace lumo::framework
