#include "gtk/deferred_pages.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "gtk/webview_factory.h"

namespace lumo::framework::gtk {
namespace {

struct PageLink {
  std::weak_ptr<AppCore> core;
  std::string label;
};

void delete_page_link(gpointer data, GClosure*) {
  delete static_cast<PageLink*>(data);
}

void connect_page_signal(AppCore& core, gpointer instance, const char* signal, GCallback callback,
                         const std::string& label, GConnectFlags flags = GConnectFlags{}) {
  g_signal_connect_data(instance, signal, callback, new PageLink{core.weak_from_this(), label},
                        delete_page_link, flags);
}

void load_held_page(AppCore& core, const std::string& label) {
  const auto held = std::find_if(core.held_pages.begin(), core.held_pages.end(),
                                 [&label](const auto& page) { return page.first == label; });
  if (held == core.held_pages.end())
    return;
  const std::string url = held->second;
  core.held_pages.erase(held);
  if (WebviewEntry* webview = core.find_webview(label))
    load_url(core, *webview, url);
}

void release_held_pages(AppCore& core) {
  core.holding_pages = false;
  while (!core.held_pages.empty())
    load_held_page(core, core.held_pages.front().first);
}

// False when the task failed: the run is ending, as after a failed setup step.
bool run_first_screen_task(AppCore& core, const std::function<Result<void>()>& task) {
  if (auto done = task(); !done) {
    fail_setup(core, done.error());
    return false;
  }
  return true;
}

void run_first_screen_tasks(AppCore& core) {
  if (std::exchange(core.first_screen_done, true))
    return;
  // A task may add another, which then runs at once.
  auto tasks = std::exchange(core.first_screen_tasks, {});
  for (auto& task : tasks)
    if (!run_first_screen_task(core, task))
      return;
}

gboolean finish_when_due(gpointer data) {
  if (auto core = static_cast<PageLink*>(data)->core.lock())
    finish_first_screen(*core);
  return G_SOURCE_REMOVE;
}

gboolean release_when_idle(gpointer data) {
  auto core = static_cast<PageLink*>(data)->core.lock();
  if (!core)
    return G_SOURCE_REMOVE;
  // A page that reports its first screen is waited for (at most until the fallback time).
  if (!core->first_screen_fallback)
    finish_first_screen(*core);
  return G_SOURCE_REMOVE;
}

void release_after_this_frame(const std::shared_ptr<AppCore>& core) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, release_when_idle, new PageLink{core, {}},
                  [](gpointer data) { delete static_cast<PageLink*>(data); });
}

gboolean on_frame(GtkWidget* view, cairo_t*, gpointer data) {
  auto core = static_cast<PageLink*>(data)->core.lock();
  // Disconnecting frees `data`.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_frame), data);
  if (core)
    release_after_this_frame(core);
  return FALSE;
}

void on_watched_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED)  // also the end of a failed load
    return;
  auto core = static_cast<PageLink*>(data)->core.lock();
  const std::string label = static_cast<PageLink*>(data)->label;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_watched_load), data);
  if (core)
    connect_page_signal(*core, view, "draw", G_CALLBACK(on_frame), label, G_CONNECT_AFTER);
}

// The watched web view gone unpainted: later windows load at once, and the pages held so far
// wait for their windows to be shown.
void on_watched_destroy(GtkWidget*, gpointer data) {
  if (auto core = static_cast<PageLink*>(data)->core.lock()) {
    core->holding_pages = false;
    run_first_screen_tasks(*core);
  }
}

void on_hidden_window_map(GtkWidget*, gpointer data) {
  auto* link = static_cast<PageLink*>(data);
  if (auto core = link->core.lock())
    load_held_page(*core, link->label);
}

}  // namespace

void hold_hidden_pages_until_first_frame(AppCore& core, const std::string& watched) {
  WebviewEntry* webview = core.find_webview(watched);
  if (webview == nullptr)
    return;
  core.holding_pages = true;
  if (core.first_screen_fallback) {
    // The latest the page's report may come: a page that never draws (or never reports) does
    // not keep the held work back for good.
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(core.first_screen_fallback->count()),
                       finish_when_due, new PageLink{core.weak_from_this(), {}},
                       [](gpointer link) { delete static_cast<PageLink*>(link); });
  }
  connect_page_signal(core, webview->view, "load-changed", G_CALLBACK(on_watched_load), watched);
  connect_page_signal(core, webview->view, "destroy", G_CALLBACK(on_watched_destroy), watched);
}

bool hold_page(AppCore& core, const WindowEntry& window, const std::string& url) {
  if (!core.holding_pages)
    return false;
  core.held_pages.emplace_back(window.label, url);
  connect_page_signal(core, window.window, "map", G_CALLBACK(on_hidden_window_map), window.label);
  return true;
}

void after_first_screen(AppCore& core, std::function<Result<void>()> task) {
  if (core.first_screen_done)
    run_first_screen_task(core, task);
  else
    core.first_screen_tasks.push_back(std::move(task));
}

void finish_first_screen(AppCore& core) {
  if (core.first_screen_done)
    return;
  release_held_pages(core);
  run_first_screen_tasks(core);
}

}  // namespace lumo::framework::gtk
