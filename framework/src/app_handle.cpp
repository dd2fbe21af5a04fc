/*
 * Forwards calls on a handle to the shared `AppCore` behind it. Window lookups and the creation of
 * configured windows go through `on_main`, and their lambdas hold a copy of the core pointer, so
 * the core outlives the wait. Configuration reads, emits, listeners, pools and typed state go
 * straight to the core on the calling thread. A `WeakAppHandle` refers to the same core without
 * owning it and must be upgraded before use.
 */
#include "lumo/framework/app_handle.h"

#include <chrono>

#include "app_core.h"
#include "gtk/deferred_pages.h"
#include "runtime/main_thread.h"

namespace lumo::framework {

std::optional<Window> AppHandle::get_window(const std::string& label) const {
  auto exists = m_core->on_main(
      [core = m_core, label]() -> Result<bool> { return core->window_system->has_window(label); });
  // A failed main-thread call and an unknown label give the same empty result.
  if (!exists || !*exists)
    return std::nullopt;
  // The window is passed on by label, so the check above only tells that it existed at that
  // moment.
  return Window(m_core, label);
}

std::vector<std::string> AppHandle::window_labels() const {
  auto labels = m_core->on_main([core = m_core]() -> Result<std::vector<std::string>> {
    return core->window_system->window_labels();
  });
  // A failure is reported as an empty list, just like an application without windows.
  return labels ? *labels : std::vector<std::string>{};
}

bool AppHandle::has_window_config(const std::string& label) const {
  // This looks at the configured windows, not the open ones: a label can be found here while no
  // such window exists, and a window created at run time need not be found.
  for (const auto& window : m_core->context.windows) {
    if (window.label == label)
      return true;
  }
  return false;
}

Result<void> AppHandle::create_configured_window(const std::string& label) const {
  return m_core->on_main([core = m_core, label]() -> Result<void> {
    // An open window with this label counts as success, so a repeated call does nothing. The check
    // and the creation share one main-thread call, which leaves no gap between them for another
    // main-thread task.
    if (core->window_system->has_window(label))
      return {};
    for (const auto& window : core->context.windows) {
      if (window.label == label)
        return core->window_system->create_window(window);
    }
    return fail("no window configuration for " + label);
  });
}

void AppHandle::run_on_main_thread(std::function<void()> fn) const {
  runtime::post_to_main(std::move(fn));
}

Result<void> AppHandle::post_to_main_thread(std::function<void()> fn) const {
  // Unlike `run_on_main_thread`, this refuses when there is no core or it is not running. Success
  // means that the function was posted, not that it has run.
  if (!m_core || !m_core->running)
    return fail(std::string("the application is not running"));
  runtime::post_to_main(std::move(fn));
  return {};
}

bool AppHandle::is_main_thread() {
  return runtime::on_main_thread();
}

void AppHandle::spawn(std::function<void()> task) const {
  m_core->pools.spawn(std::move(task));
}

void AppHandle::spawn_blocking(std::function<void()> task) const {
  m_core->pools.spawn_blocking(std::move(task));
}

// Once the first screen is done the task runs at once, on the calling thread and before this
// returns; until then it is queued. A task that returns an error fails the setup of the
// application.
void AppHandle::after_first_screen(std::function<Result<void>()> task) const {
  gtk::after_first_screen(*m_core, std::move(task));
}

// Loads the held pages first, then runs the queued tasks. Later calls return early, because the
// first one marks the screen as done.
void AppHandle::first_screen_drawn() const {
  gtk::finish_first_screen(*m_core);
}

void AppHandle::spawn_after(std::uint64_t delay_ms, std::function<void()> task) const {
  m_core->pools.spawn_after(std::chrono::milliseconds(delay_ms), std::move(task));
}

Result<void> AppHandle::emit(const std::string& event, const Json& payload) const {
  // No label means no single target, whereas `emit_to` passes one.
  return m_core->emit(std::nullopt, event, payload);
}

Result<void> AppHandle::emit_to(const std::string& label, const std::string& event,
                                const Json& payload) const {
  return m_core->emit(label, event, payload);
}

const Paths& AppHandle::paths() const {
  return m_core->paths;
}

std::string AppHandle::product_name() const {
  return m_core->context.product_name;
}

std::string AppHandle::version() const {
  return m_core->context.version;
}

std::string AppHandle::identifier() const {
  return m_core->context.identifier;
}

std::vector<std::string> AppHandle::deep_link_schemes() const {
  return m_core->context.deep_link_schemes;
}

void AppHandle::exit(int code) const {
  m_core->quit(code);
}

std::uint64_t AppHandle::listen(const std::string& event, EventListener listener,
                                EventSources sources) const {
  return m_core->add_native_listener(event, std::move(listener),
                                     sources == EventSources::NativeAndPages);
}

void AppHandle::unlisten(std::uint64_t id) const {
  m_core->remove_native_listener(id);
}

void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  m_core->manage(type, std::move(value));
}

// The value travels as `shared_ptr<void>`, which keeps the deleter it was created with, so the
// right destructor runs even though the type is erased. The `type` key is what links it back to
// its real type.
std::shared_ptr<void> AppHandle::managed_erased(
    std::type_index type, const std::function<std::shared_ptr<void>()>& make) const {
  return m_core->state_or_make(type, make);
}

WeakAppHandle AppHandle::downgrade() const {
  return WeakAppHandle(m_core);
}

std::optional<AppHandle> WeakAppHandle::upgrade() const {
  // `lock` either takes a share in the core or yields null once the last owner is gone, so an
  // upgraded handle keeps the core alive for as long as it exists.
  auto core = m_core.lock();
  if (!core)
    return std::nullopt;
  return AppHandle(std::move(core));
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  return m_core->state(type);
}

}  // namespace lumo::framework
