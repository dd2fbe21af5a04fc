// The framework's internal state behind App, AppHandle and Window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "ipc/message.h"
#include "ipc/webview_host.h"
#include "lumo/framework/app.h"
#include "lumo/framework/app_handle.h"
#include "lumo/framework/context.h"
#include "lumo/framework/events.h"
#include "lumo/framework/plugin.h"
#include "lumo/framework/window_system.h"
#include "runtime/main_thread.h"
#include "runtime/thread_pools.h"

namespace lumo::framework {

// One web view: a window's own (same label as the window) or a child placed over it.
struct WebviewEntry {
  std::string label;
  std::string window_label;
  bool is_child = false;
  WebKitWebView* view = nullptr;  // owned by its container; `view_ref` keeps it alive
  gtk::GObjectPtr<WebKitWebView> view_ref;
  gtk::GObjectPtr<WebKitUserContentManager> content;
  // Key of the committed top-level document, and the key the injected scripts hand the next
  // one: renewed when a main-frame load starts, promoted when it commits, dropped (renewed
  // again) when it fails or is cancelled, so the document that stays keeps its own.
  std::string frame_key;
  std::string next_key;
  std::string committed_url;
  // Origin of the first document the web view committed; empty until then.
  std::string first_origin;
  // Whether the first page was one of the application's own (see gtk/navigation_policy.h).
  bool home_known = false;
  bool local_home = false;
  // Web process deaths in a row (for the reload's back-off).
  int crashes = 0;
  std::int64_t last_crash_us = 0;
  // Events the page listens to: event name -> listener ids.
  std::map<std::string, std::set<std::int64_t>> listeners;
  // Whether the top document takes its events through the call it keeps waiting, that call
  // while it waits, and the events kept for its next one (see ipc/event_channel.h).
  bool event_channel = false;
  std::optional<Resolver> event_waiter;
  std::string queued_events;
  // Child web views: bounds in logical pixels and, with auto-resize, their share of the window.
  double x = 0, y = 0, width = 0, height = 0;
  bool auto_resize = false;
  double share_x = 0, share_y = 0, share_width = 0, share_height = 0;
};

struct WindowEntry {
  std::string label;
  GtkWindow* window = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* child_layer = nullptr;  // GtkFixed above the window's web view
  bool resizable = true;
  bool always_on_top = false;
  bool maximizable = true;
  bool minimizable = true;
  // Size hints (logical); each set_min_size / set_max_size keeps the other.
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool has_geometry = false;
  PhysicalSize last_size;
  PhysicalPosition last_position;
  int last_scale = 1;
  int last_layer_width = 0, last_layer_height = 0;
};

// Someone waiting for a window to report a geometry (see gtk/geometry_waits.h).
struct GeometryWait {
  std::string label;
  PhysicalPosition position;
  std::optional<PhysicalSize> size;
  std::function<void()> then;
};

struct NativeListener {
  std::uint64_t id = 0;
  std::string event;
  AppHandle::EventListener listener;
  bool page_emits = false;  // also called for emits of pages
};

// Who emitted an event.
enum class EmitSource { Native, Page };

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore();
  ~AppCore();

  // Set by App before run().
  std::vector<std::unique_ptr<Plugin>> plugins;  // built-ins first, then the application's
  SetupHook setup_hook;
  std::vector<WindowEventHandler> window_event_handlers;
  RunEventHandler run_event_handler;
  InvokeHandler invoke_handler;
  // Application commands whose payload stays JSON text (names without "plugin:").
  ipc::TextPayloadCommands text_payload_commands;
  // Assets also served on an origin of their own (App::guest_assets); no scheme: none.
  std::string guest_scheme;
  std::string guest_path_prefix;

  // Fixed once run() starts.
  AppContext context;
  Paths paths;
  bool automation = false;
  std::string local_origin;  // "app://localhost" or the dev server's origin
  std::string local_base;    // local_origin + "/"

  runtime::ThreadPools pools;
  // The web-view calls of routing and event delivery (WebKit; in memory in the tests).
  std::unique_ptr<ipc::WebviewHost> webview_host;
  // The window operations of Window and the window lookup (GTK; in memory in the tests).
  std::shared_ptr<WindowSystem> window_system;
  std::atomic<bool> running{false};
  std::atomic<int> exit_code{0};

  // Main thread only.
  GtkApplication* gtk_app = nullptr;
  gtk::GObjectPtr<WebKitWebContext> web_context;
  // bubblewrap's trial start, begun with the first launch (gtk/web_sandbox.h).
  std::shared_future<std::string> sandbox_probe;
  std::map<std::string, std::unique_ptr<WindowEntry>> windows;
  std::map<std::string, std::unique_ptr<WebviewEntry>> webviews;
  std::string automation_webview;  // label of the web view automation sessions drive
  // Pages of hidden windows kept back until the first frame of a window shown at start
  // (gtk/deferred_pages.h): window label and URL.
  bool holding_pages = false;
  std::vector<std::pair<std::string, std::string>> held_pages;
  // Whether the page reports its first screen, and how long from the start it may take.
  std::optional<std::chrono::milliseconds> first_screen_fallback;
  // The application's icon, one PNG per size (App::window_icons).
  std::vector<std::span<const std::uint8_t>> window_icons;
  // Set once the first screen is drawn; until then the after_first_screen tasks wait here.
  bool first_screen_done = false;
  std::vector<std::function<Result<void>()>> first_screen_tasks;
  // Window options this platform cannot honour that have been logged already.
  std::set<std::string> logged_unsupported_options;
  std::map<std::uint64_t, GeometryWait> geometry_waits;
  std::uint64_t next_geometry_wait = 1;
  bool started = false;

  [[nodiscard]] AppHandle handle() { return AppHandle(shared_from_this()); }
  [[nodiscard]] WindowEntry* find_window(const std::string& label);
  [[nodiscard]] WebviewEntry* find_webview(const std::string& label);
  [[nodiscard]] Plugin* find_plugin(std::string_view name);

  // An application page path or an absolute URL, as the URL a web view loads.
  [[nodiscard]] std::string resolve_url(const std::string& url) const;

  void dispatch_window_event(const std::string& label, const WindowEvent& event);
  void dispatch_run_event(const RunEvent& event);

  // Emits to the page listeners (all, or the web view with `target` as label) and to the
  // application-level listeners. Any thread.
  // Application-level listeners see a page's emit only when they asked for page emits.
  Result<void> emit(const std::optional<std::string>& target, const std::string& event,
                    const Json& payload, EmitSource source = EmitSource::Native);
  // The same with the payload already written as JSON text.
  Result<void> emit_text(const std::optional<std::string>& target, const std::string& event,
                         std::string payload_text, EmitSource source = EmitSource::Native);
  std::uint64_t add_native_listener(std::string event, AppHandle::EventListener listener,
                                    bool page_emits);
  void remove_native_listener(std::uint64_t id);

  void manage(std::type_index type, std::shared_ptr<void> value);
  [[nodiscard]] std::shared_ptr<void> state(std::type_index type) const;
  // The value of this type, made by `make` (under the lock) when there is none yet.
  std::shared_ptr<void> state_or_make(std::type_index type,
                                      const std::function<std::shared_ptr<void>()>& make);

  // Runs fn on the main thread and waits for its Result (at once when already there). Fails
  // when the application is not running.
  template <class F>
  auto on_main(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (runtime::on_main_thread())
      return fn();
    if (!running)
      return R(fail(std::string("the application is not running")));
    struct Call {
      std::promise<R> promise;
      bool done = false;
      ~Call() {
        if (!done)
          promise.set_value(R(fail(std::string("the application stopped before the call ran"))));
      }
    };
    auto call = std::make_shared<Call>();
    auto future = call->promise.get_future();
    runtime::post_to_main([call, fn = std::forward<F>(fn)]() mutable {
      call->promise.set_value(fn());
      call->done = true;
    });
    call.reset();
    return future.get();
  }

  // Ends the main loop with `code`.
  void quit(int code);

 private:
  mutable std::mutex m_state_mutex;
  std::map<std::type_index, std::shared_ptr<void>> m_state;
  std::mutex m_listeners_mutex;
  std::vector<NativeListener> m_native_listeners;
  std::uint64_t m_next_listener = 1;
};

// A failed start-up step (a plugin setup, the setup hook, an after_first_screen task): the line
// "Failed to setup app: {error}" on standard error first, then the dialog alone. Main thread.
void fail_setup(AppCore& core, const std::string& error);

// The core behind a handle (null for a default-built one).
inline const std::shared_ptr<AppCore>& core_of(const AppHandle& app) {
  return app.m_core;
}

}  // namespace lumo::framework
