#include "gtk/webview_factory.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <algorithm>
#include <array>

#include "gtk/media_permission.h"
#include "gtk/navigation_policy.h"
#include "ipc/caller.h"
#include "ipc/dispatch.h"
#include "ipc/event_channel.h"
#include "ipc/ipc_script.h"
#include "log.h"

namespace lumo::framework::gtk {
namespace {

// Ties a signal of a web view or its content manager to the entry with that label.
struct WebviewLink {
  std::weak_ptr<AppCore> core;
  std::string label;
};

void delete_webview_link(gpointer data, GClosure*) {
  delete static_cast<WebviewLink*>(data);
}

std::string random_key() {
  std::array<unsigned char, 24> raw{};
  std::size_t filled = 0;
  while (filled < raw.size()) {
    const ssize_t got = getrandom(raw.data() + filled, raw.size() - filled, 0);
    if (got > 0)
      filled += static_cast<std::size_t>(got);
  }
  std::string key;
  for (const unsigned char byte : raw)
    key += fmt::format("{:02x}", byte);
  return key;
}

void add_script(WebKitUserContentManager* content, const std::string& source,
                WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// (Re)installs the scripts of the next document: its top frame gets a fresh key, so a message
// of an earlier document (another origin, perhaps) can never pass as the new one's. The
// committed document keeps its own key until the next one commits.
void install_scripts(AppCore& core, WebviewEntry& entry) {
  entry.next_key = random_key();
  WebKitUserContentManager* content = entry.content.get();
  webkit_user_content_manager_remove_all_scripts(content);
  add_script(content, ipc::top_frame_script(entry.next_key, entry.window_label, entry.label),
             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  add_script(content, ipc::all_frames_script(entry.window_label, entry.label),
             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const auto& plugin : core.plugins) {
    if (!plugin->init_script_applies_to(entry.label))
      continue;
    const std::string script = plugin->init_script();
    if (!script.empty())
      add_script(content, script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  }
}

// Holds the reply of one message until its answer is sent (main thread only). The answer goes
// back as the reply's text, never as a JavaScriptCore value: a value needs a context of ours in
// one of the virtual machines WebKit makes for message values and drops a few seconds later, and
// a reference of ours that outlives WebKit's (an event call waits for minutes) ends up freeing
// that machine itself while a newer one is live, which breaks the engine's string tables. The
// page's bridge takes the text from the rejection's message (see ipc_script.cpp).
struct PendingReply {
  WebKitScriptMessageReply* reply;
  explicit PendingReply(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // {"ok":true,"value":…} or {"ok":false,"error":…}, written around the value's own text
  // rather than through a copy of it in a new tree.
  void send(bool ok, const Json& value) const {
    std::string text = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    text += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    text += '}';
    webkit_script_message_reply_return_error_message(reply, text.c_str());
  }
};

gboolean on_ipc_message(WebKitUserContentManager* content, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* link = static_cast<WebviewLink*>(data);
  auto core = link->core.lock();
  if (!core)
    return FALSE;
  WebviewEntry* entry = core->find_webview(link->label);
  if (entry == nullptr || entry->content.get() != content)
    return FALSE;
  auto pending = std::make_shared<PendingReply>(reply);
  const std::string text =
      jsc_value_is_string(value) ? take_string(jsc_value_to_string(value)) : std::string();
  ipc::handle_message(*core, *entry, text,
                      [pending](bool ok, Json answer) { pending->send(ok, answer); });
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* link = static_cast<WebviewLink*>(data);
  auto core = link->core.lock();
  if (!core)
    return;
  WebviewEntry* entry = core->find_webview(link->label);
  if (entry == nullptr || entry->view != view)
    return;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED) {
    install_scripts(*core, *entry);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    entry->frame_key = entry->next_key;
    entry->committed_url = uri ? uri : "";
    if (entry->first_origin.empty())
      entry->first_origin = ipc::url_origin(entry->committed_url);
    // A new document: the earlier one's listeners are gone with it, and so is its event channel.
    entry->listeners.clear();
    ipc::reset_event_channel(*entry);
  }
}

// A load that never committed (stopped, refused, turned into a download): the key meant for
// its document is dropped and the document that stays keeps its own.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar*, GError*,
                        gpointer data) {
  auto* link = static_cast<WebviewLink*>(data);
  auto core = link->core.lock();
  WebviewEntry* entry = core ? core->find_webview(link->label) : nullptr;
  if (entry != nullptr && entry->view == view && event != WEBKIT_LOAD_COMMITTED &&
      event != WEBKIT_LOAD_FINISHED)
    install_scripts(*core, *entry);
  return FALSE;
}

// Ctrl and +/=, - or 0: one zoom step in or out, or back to 100 %.
gboolean on_zoom_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  constexpr double kStep = 0.1;
  constexpr double kMin = 0.3;
  constexpr double kMax = 3.0;
  const GdkModifierType modifiers =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  if (modifiers != GDK_CONTROL_MASK && modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
    return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  const double level = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      webkit_web_view_set_zoom_level(view, std::min(kMax, level + kStep));
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(view, std::max(kMin, level - kStep));
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

struct ReloadLink {
  std::weak_ptr<AppCore> core;
  std::string label;
  std::string url;
};

gboolean reload_page(gpointer data) {
  auto* link = static_cast<ReloadLink*>(data);
  auto core = link->core.lock();
  if (WebviewEntry* entry = core ? core->find_webview(link->label) : nullptr)
    webkit_web_view_load_uri(entry->view, link->url.c_str());
  return G_SOURCE_REMOVE;
}

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded_memory_limit";
    default:
      return "terminated";
  }
}

// The web process behind a page died (a crash, out of memory): load its page again, at once the
// first time and with a growing pause when it keeps dying, so the window never stays blank.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* link = static_cast<WebviewLink*>(data);
  auto core = link->core.lock();
  WebviewEntry* entry = core ? core->find_webview(link->label) : nullptr;
  if (entry == nullptr || entry->view != view || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    return;
  constexpr std::int64_t kCalmUs = 60 * G_USEC_PER_SEC;
  const std::int64_t now = g_get_monotonic_time();
  entry->crashes =
      entry->last_crash_us != 0 && now - entry->last_crash_us < kCalmUs ? entry->crashes + 1 : 1;
  entry->last_crash_us = now;
  const guint delay_ms =
      entry->crashes <= 1 ? 0 : std::min(30000u, 1000u << std::min(entry->crashes - 2, 5));
  std::string url = entry->committed_url;
  if (url.empty()) {
    const char* current = webkit_web_view_get_uri(view);
    url = current ? current : "";
  }
  log_warning(
      fmt::format("[webview] event=web_process_terminated webview={} reason={} "
                  "origin={} reload_in_ms={}",
                  entry->label, termination_reason(reason), ipc::url_origin(url), delay_ms));
  if (url.empty())
    return;
  g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, reload_page,
                     new ReloadLink{core, entry->label, std::move(url)},
                     [](gpointer data) { delete static_cast<ReloadLink*>(data); });
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto* link = static_cast<WebviewLink*>(data);
  auto core = link->core.lock();
  if (!core)
    return;
  // GTK emits "destroy" again when the last reference goes; by then a web view built anew
  // under the same label may stand in the table, and it must stay.
  const auto found = core->webviews.find(link->label);
  if (found != core->webviews.end() && GTK_WIDGET(found->second->view) == widget)
    forget_webview(*core, link->label);
}

}  // namespace

bool valid_label(std::string_view label) {
  if (label.empty())
    return false;
  for (const char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok)
      return false;
  }
  return true;
}

Result<WebviewEntry*> create_webview(AppCore& core, const WebviewOptions& options) {
  if (!valid_label(options.label)) {
    return fail(fmt::format(
        "invalid webview label `{}`: use letters, digits, '-', '/', ':' and '_'", options.label));
  }
  if (core.find_webview(options.label) != nullptr) {
    return fail(fmt::format("a webview with label `{}` already exists", options.label));
  }
  auto entry = std::make_unique<WebviewEntry>();
  entry->label = options.label;
  entry->window_label = options.window_label;
  entry->is_child = options.is_child;
  entry->content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  install_scripts(core, *entry);

  const std::string handler(ipc::kMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(entry->content.get(),
                                                                         handler.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect_data(entry->content.get(), signal.c_str(), G_CALLBACK(on_ipc_message),
                        new WebviewLink{core.weak_from_this(), options.label}, delete_webview_link,
                        GConnectFlags{});

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, kDevtoolsBuild && options.devtools);
  // Pages reach the clipboard only through the shell's own commands (and the web's
  // gesture-bound writes): no page, remote ones included, reads it behind the user's back.
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  // Voice messages record from the microphone; which page may open it is decided per request
  // (gtk/media_permission.h).
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // A page restored from the back/forward cache would still carry an outdated frame key.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_page_cache(settings, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", options.autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
      nullptr);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core.web_context.get(),
                   "user-content-manager", entry->content.get(), "settings", settings,
                   "website-policies", policies, "is-controlled-by-automation",
                   options.controlled_by_automation, "is-ephemeral", options.incognito, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  entry->view = view;
  // Our own reference (the floating one is sunk here); the container adds its own.
  entry->view_ref = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  if (options.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  if (!options.drag_drop)
    gtk_drag_dest_unset(GTK_WIDGET(view));
  if (options.zoom_hotkeys)
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_zoom_key), nullptr);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed),
                        new WebviewLink{core.weak_from_this(), options.label}, delete_webview_link,
                        GConnectFlags{});
  g_signal_connect_data(view, "load-failed", G_CALLBACK(on_load_failed),
                        new WebviewLink{core.weak_from_this(), options.label}, delete_webview_link,
                        GConnectFlags{});
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                        new WebviewLink{core.weak_from_this(), options.label}, delete_webview_link,
                        GConnectFlags{});
  g_signal_connect_data(view, "destroy", G_CALLBACK(on_destroy),
                        new WebviewLink{core.weak_from_this(), options.label}, delete_webview_link,
                        GConnectFlags{});
  gtk::connect_navigation_policy(core, *entry);
  gtk::connect_media_permission(core, *entry);
  WebviewEntry* raw = entry.get();
  core.webviews.emplace(options.label, std::move(entry));
  return raw;
}

void load_url(AppCore& core, WebviewEntry& entry, const std::string& url) {
  const std::string resolved = core.resolve_url(url);
  if (!entry.home_known) {
    // The first page decides for the web view's whole life.
    entry.home_known = true;
    entry.local_home = ipc::url_origin(resolved) == core.local_origin;
  }
  webkit_web_view_load_uri(entry.view, resolved.c_str());
}

void forget_webview(AppCore& core, const std::string& label) {
  const auto found = core.webviews.find(label);
  if (found == core.webviews.end())
    return;
  // Keep the entry alive while its own signal handlers may still run in this call chain.
  std::shared_ptr<WebviewEntry> doomed(std::move(found->second));
  core.webviews.erase(found);
  runtime::post_to_main([doomed] {});
}

}  // namespace lumo::framework::gtk
