/*
 * Carries the shared state that plugins, windows and pages work through: label lookups, event
 * fan-out, values keyed by type, and the request to end the run. An emit takes one path: the
 * payload becomes JSON text, the matching native listeners are copied under their lock, and
 * delivery happens on the main thread, pages before native listeners. The window and web view maps
 * have no lock and belong to the main thread, while listeners and typed values each have their own
 * mutex.
 */
#include "app_core.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "gtk/gtk_window_system.h"
#include "gtk/webkit_host.h"
#include "ipc/event_channel.h"
#include "ipc/ipc_script.h"

namespace lumo::framework {

namespace {
// hardware_concurrency() may return 0 when the count is unknown; the clamp turns 0 into 2, keeps 6
// and cuts 16 to 8.
std::size_t worker_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}
}  // namespace

// The window system receives a reference to a core still being built, when shared_from_this() does
// not work yet.
AppCore::AppCore()
    : pools(worker_count(), 4),
      webview_host(gtk::make_webkit_host()),
      window_system(gtk::make_gtk_window_system(*this)) {}

AppCore::~AppCore() {
  // Done in the body, while every member still exists: those declared after `pools` are destroyed
  // before it.
  pools.shutdown();
}

WindowEntry* AppCore::find_window(const std::string& label) {
  const auto found = windows.find(label);
  return found == windows.end() ? nullptr : found->second.get();
}

WebviewEntry* AppCore::find_webview(const std::string& label) {
  const auto found = webviews.find(label);
  return found == webviews.end() ? nullptr : found->second.get();
}

Plugin* AppCore::find_plugin(std::string_view name) {
  for (const auto& plugin : plugins) {
    if (plugin->name() == name)
      return plugin.get();
  }
  return nullptr;
}

std::string AppCore::resolve_url(const std::string& url) const {
  if (url.find("://") != std::string::npos || url.starts_with("about:") || url.starts_with("data:"))
    return url;
  std::string_view path = url;
  while (path.starts_with('/'))
    path.remove_prefix(1);
  return local_base + std::string(path);
}

void AppCore::dispatch_window_event(const std::string& label, const WindowEvent& event) {
  const Window window(shared_from_this(), label);
  for (const auto& handler : window_event_handlers) {
    // Caught per handler, so one that throws a std::exception does not keep the later ones from
    // running.
    try {
      handler(window, event);
    } catch (const std::exception& error) {
      g_warning("window event handler failed: %s", error.what());
    }
  }
}

void AppCore::dispatch_run_event(const RunEvent& event) {
  const AppHandle app = handle();
  for (const auto& plugin : plugins)
    plugin->on_run_event(app, event);
  if (!run_event_handler)
    return;
  try {
    run_event_handler(app, event);
  } catch (const std::exception& error) {
    g_warning("run event handler failed: %s", error.what());
  }
}

Result<void> AppCore::emit(const std::optional<std::string>& target, const std::string& event,
                           const Json& payload, EmitSource source) {
  // Compact, ASCII-only output; invalid UTF-8 is replaced instead of making dump() throw.
  return emit_text(target, event, payload.dump(-1, ' ', true, Json::error_handler_t::replace),
                   source);
}

Result<void> AppCore::emit_text(const std::optional<std::string>& target, const std::string& event,
                                std::string payload_text, EmitSource source) {
  if (event.empty())
    return fail(std::string("event name must not be empty"));
  std::vector<AppHandle::EventListener> native;
  {
    // Listeners are copied here and called without the lock, so one may add or remove listeners
    // itself. One removed after the copy can still get this event.
    std::lock_guard lock(m_listeners_mutex);
    for (const auto& entry : m_native_listeners) {
      if (entry.event == event && (source == EmitSource::Native || entry.page_emits))
        native.push_back(entry.listener);
    }
  }
  runtime::run_or_post_to_main([self = shared_from_this(), target, event,
                                payload_text = std::move(payload_text),
                                native = std::move(native)] {
    std::optional<std::string> script;
    // Built on the first request and reused for the other web views.
    const auto make_script = [&]() -> std::string {
      if (!script)
        script = ipc::event_dispatch_script(event, payload_text);
      return *script;
    };
    std::optional<std::string> event_json;
    for (const auto& [label, entry] : self->webviews) {
      if (target && label != *target)
        continue;
      const auto listening = entry->listeners.find(event);
      if (listening == entry->listeners.end() || listening->second.empty())
        continue;
      if (!event_json)
        event_json = Json(event).dump(-1, ' ', true, Json::error_handler_t::replace);
      ipc::deliver_event(*self->webview_host, *entry, *event_json, payload_text, make_script);
    }
    // `target` narrows the pages only; native listeners are called whatever it names.
    for (const auto& listener : native) {
      try {
        listener(payload_text);
      } catch (const std::exception& error) {
        g_warning("event listener failed: %s", error.what());
      }
    }
  });
  // Success means the event was accepted: listener failures are only logged, and delivery may
  // still be pending.
  return ok();
}

std::uint64_t AppCore::add_native_listener(std::string event, AppHandle::EventListener listener,
                                           bool page_emits) {
  std::lock_guard lock(m_listeners_mutex);
  const std::uint64_t id = m_next_listener++;
  m_native_listeners.push_back({id, std::move(event), std::move(listener), page_emits});
  return id;
}

void AppCore::remove_native_listener(std::uint64_t id) {
  std::lock_guard lock(m_listeners_mutex);
  std::erase_if(m_native_listeners, [id](const NativeListener& entry) { return entry.id == id; });
}

void AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(m_state_mutex);
  m_state[type] = std::move(value);
}

std::shared_ptr<void> AppCore::state_or_make(std::type_index type,
                                             const std::function<std::shared_ptr<void>()>& make) {
  // Held while `make` runs, so concurrent callers share one value; `make` must not call back into
  // the typed state, as the mutex is not recursive.
  std::lock_guard lock(m_state_mutex);
  auto& slot = m_state[type];
  if (!slot)
    slot = make();
  return slot;
}

std::shared_ptr<void> AppCore::state(std::type_index type) const {
  std::lock_guard lock(m_state_mutex);
  const auto found = m_state.find(type);
  return found == m_state.end() ? nullptr : found->second;
}

void AppCore::quit(int code) {
  // Stored before the loop is told to stop, because App::run reads it afterwards; a later call
  // overwrites it.
  exit_code = code;
  runtime::run_or_post_to_main([self = shared_from_this()] {
    // Clearing `running` lets only the first request reach GTK.
    if (self->gtk_app != nullptr && self->running) {
      self->running = false;
      g_application_quit(G_APPLICATION(self->gtk_app));
    }
  });
}

}  // namespace lumo::framework
