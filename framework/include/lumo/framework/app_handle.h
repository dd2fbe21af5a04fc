// The application's handle on the running framework: windows, events, threads, paths.
//
// AppHandle is cheap to copy and may be used from any thread. Window operations called off the
// main thread are marshalled to it and the caller waits for the result.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>
#include "lumo/json.h"

#include "lumo/result.h"

namespace lumo::framework {

using Json = lumo::Json;

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// How far a window's own web view keeps from the edges of the window's content area (logical
// pixels, each at least 0). All 0 while the web view fills the content area.
struct ContentInset {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
  bool operator==(const ContentInset&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
};

// Who sent a command. Filled by the framework from the web view the message arrived on, never
// from the page's own words.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string url;
  // The top-level document of one of the application's own pages (asset scheme origin).
  bool is_local_page = false;
  // The message carried the key of the web view's top-level document (local or remote); a
  // message without it came from a frame and is allowed nothing.
  bool is_top_document = false;
  // The top document has the origin of the first document this web view committed: false once
  // the view has moved to a page of another origin (and again true when it comes back).
  bool on_first_origin = false;
};

class AppCore;  // the framework's internal state, owned by App
class AppHandle;

// A window by label. Operations fail with a text when the window no longer exists.
class Window {
 public:
  Window(std::shared_ptr<AppCore> core, std::string label);

  [[nodiscard]] const std::string& label() const { return m_label; }
  // The application this window belongs to.
  [[nodiscard]] AppHandle app() const;

  Result<void> show() const;
  Result<void> hide() const;
  Result<void> close() const;
  Result<void> unminimize() const;
  Result<void> set_focus() const;
  Result<void> set_skip_taskbar(bool skip) const;
  Result<bool> is_skip_taskbar() const;
  Result<void> set_always_on_top(bool on_top) const;
  // The minimum and maximum inner size (none: no limit); each keeps the other's hint.
  Result<void> set_min_size(std::optional<LogicalSize> size) const;
  Result<void> set_max_size(std::optional<LogicalSize> size) const;
  Result<void> set_size(LogicalSize size) const;
  Result<void> set_position(PhysicalPosition position) const;
  Result<void> set_outer_bounds(PhysicalPosition position, PhysicalSize size) const;
  Result<void> start_dragging() const;
  // X11 geometry is asynchronous: a move or resize is only a request to the window manager.
  // Runs `then` on the main thread once the window reports this outer position (and, when
  // given, this outer size), or once `limit` has passed (the window manager placed it
  // elsewhere), or at once when it already does or the window is gone. Holds no thread
  // meanwhile; outside a running application `then` runs at once on the calling thread.
  void when_outer_geometry(PhysicalPosition position, std::optional<PhysicalSize> size,
                           std::chrono::milliseconds limit, std::function<void()> then) const;
  Result<PhysicalPosition> outer_position() const;
  Result<PhysicalPosition> inner_position() const;
  Result<PhysicalSize> outer_size() const;
  Result<PhysicalSize> inner_size() const;
  Result<bool> is_visible() const;
  Result<bool> is_minimized() const;
  Result<bool> is_maximized() const;
  Result<bool> is_fullscreen() const;
  Result<bool> is_focused() const;
  Result<double> scale_factor() const;
  Result<std::optional<Monitor>> current_monitor() const;
  Result<std::optional<Monitor>> primary_monitor() const;
  Result<std::vector<Monitor>> available_monitors() const;
  Result<void> open_devtools() const;
  // Runs `action` on the main thread whenever the key combination is pressed while this window
  // has the focus. `accelerator` is written as "<Control>q", "<Shift><Alt>F5", ...
  Result<void> add_accelerator(const std::string& accelerator, std::function<void()> action) const;
  // The window's own web view inside its content area (see ContentInset).
  Result<ContentInset> content_inset() const;
  // The GtkWindow* of this window, as an integer (for native code that must reach the toolkit
  // window itself; it links GTK on its own).
  Result<std::uintptr_t> native_handle() const;
  // Emits an event to this window's web views only.
  Result<void> emit(const std::string& event, const Json& payload) const;

 private:
  std::shared_ptr<AppCore> m_core;
  std::string m_label;
};

struct Paths {
  std::string data_dir;    // $XDG_DATA_HOME/<identifier>
  std::string config_dir;  // $XDG_CONFIG_HOME/<identifier>
  std::string cache_dir;   // $XDG_CACHE_HOME/<identifier>
  std::string log_dir;     // $XDG_STATE_HOME/<identifier>/logs
  std::string downloads_dir;
};

class AppHandle;

// A handle that does not own the application: upgrade() answers none once it has gone.
class WeakAppHandle {
 public:
  WeakAppHandle() = default;
  explicit WeakAppHandle(std::weak_ptr<AppCore> core) : m_core(std::move(core)) {}
  [[nodiscard]] std::optional<AppHandle> upgrade() const;

 private:
  std::weak_ptr<AppCore> m_core;
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : m_core(std::move(core)) {}

  [[nodiscard]] std::optional<Window> get_window(const std::string& label) const;
  [[nodiscard]] std::vector<std::string> window_labels() const;
  // Whether the configuration has a window with this label.
  [[nodiscard]] bool has_window_config(const std::string& label) const;
  // Builds the configured window with this label and its web view again, when it no longer
  // exists (it is shown only when its configuration says visible).
  Result<void> create_configured_window(const std::string& label) const;

  // Posts fn to the GLib main loop; returns at once.
  void run_on_main_thread(std::function<void()> fn) const;
  // As run_on_main_thread, but fails (and drops fn) when the main loop no longer takes work.
  Result<void> post_to_main_thread(std::function<void()> fn) const;
  // Runs fn on the main thread and waits for its answer (runs at once when already there).
  template <class F>
  auto run_on_main_thread_sync(F&& fn) const -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (is_main_thread())
      return fn();
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto future = task->get_future();
    run_on_main_thread([task] { (*task)(); });
    return future.get();
  }
  [[nodiscard]] static bool is_main_thread();

  // Worker pool for asynchronous commands and background tasks.
  void spawn(std::function<void()> task) const;
  // Separate pool for blocking work (network, files, child processes).
  void spawn_blocking(std::function<void()> task) const;
  // Runs task on the worker pool once delay_ms have passed.
  void spawn_after(std::uint64_t delay_ms, std::function<void()> task) const;

  // Runs `task` on the main thread once the first window shown at start has drawn its first
  // screen: at once when it has (or when no window was shown at start). Work that the user's
  // first screen does not need waits here instead of competing with it. A task that fails ends
  // the run as a failing setup hook does ("Failed to setup app: {}", then the dialog); the tasks
  // after it do not run. Main thread.
  void after_first_screen(std::function<Result<void>()> task) const;
  // The first screen is drawn (see App::first_screen_reported): the hidden windows' pages load
  // and the after_first_screen tasks run. Later calls do nothing. Main thread.
  void first_screen_drawn() const;

  // State kept for the life of the application, one value per type (plugins' state).
  template <class T>
  void manage(std::shared_ptr<T> value) const {
    manage_erased(std::type_index(typeid(T)), std::move(value));
  }
  // The managed value of type T, made with its default constructor on first use: state the
  // application keeps for its whole run, fresh for each application (and so for each test).
  template <class T>
  [[nodiscard]] std::shared_ptr<T> manage() const {
    return std::static_pointer_cast<T>(managed_erased(std::type_index(typeid(T)), [] {
      return std::static_pointer_cast<void>(std::make_shared<T>());
    }));
  }
  // The managed value of type T, or null when none was managed.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
  }

  // Application-level listener: called on the main thread with the payload as JSON text for
  // every native emit of `event`, and for a page's emits only with `EventSources::NativeAndPages`
  // (a page of any origin may emit what its capability allows). Returns an id for unlisten().
  using EventListener = std::function<void(const std::string& payload)>;
  enum class EventSources { Native, NativeAndPages };
  std::uint64_t listen(const std::string& event, EventListener listener,
                       EventSources sources = EventSources::Native) const;
  void unlisten(std::uint64_t id) const;

  Result<void> emit(const std::string& event, const Json& payload) const;
  Result<void> emit_to(const std::string& label, const std::string& event,
                       const Json& payload) const;

  [[nodiscard]] const Paths& paths() const;
  [[nodiscard]] std::string product_name() const;
  [[nodiscard]] std::string version() const;
  [[nodiscard]] std::string identifier() const;
  // The configured deep-link schemes (lower case).
  [[nodiscard]] std::vector<std::string> deep_link_schemes() const;

  // Ends the main loop; run() returns `code`.
  void exit(int code) const;

  // Whether this handle belongs to an application (a default-built one does not).
  [[nodiscard]] bool is_valid() const { return m_core != nullptr; }
  // A handle that does not keep the application alive (for callbacks that may outlive it).
  [[nodiscard]] WeakAppHandle downgrade() const;

 private:
  // The framework's own way in (defined in its sources, where AppCore is known).
  friend const std::shared_ptr<AppCore>& core_of(const AppHandle& app);

  void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  [[nodiscard]] std::shared_ptr<void> managed_erased(
      std::type_index type, const std::function<std::shared_ptr<void>()>& make) const;
  [[nodiscard]] std::shared_ptr<void> state_erased(std::type_index type) const;

  std::shared_ptr<AppCore> m_core;
};

}  // namespace lumo::framework
