#include "gtk/webview_factory.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>

#include "ipc/dispatch.h"
#include "ipc/ipc_script.h"

namespace lumo::framework::gtk {
namespace {

// Ties a signal of a web view or its content manager to the entry with that label.
struct WebviewLink {
  std::weak_ptr<AppCore> core;
  std::string label;
};

void delete_link(gpointer data, GClosure*) {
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

// (Re)installs the scripts of the next document: the top frame gets a fresh key, so a message
// of an earlier document (another origin, perhaps) can never pass as the new one's.
void install_scripts(AppCore& core, WebviewEntry& entry) {
  entry.frame_key = random_key();
  WebKitUserContentManager* content = entry.content.get();
  webkit_user_content_manager_remove_all_scripts(content);
  add_script(content, ipc::top_frame_script(entry.frame_key, entry.window_label, entry.label),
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

// Holds the reply of one message until the answer is sent (main thread only).
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  void send(bool ok, const Json& value) const {
    Json answer = {{"ok", ok}, {ok ? "value" : "error", value}};
    const std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    JSCValue* js = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, js);
    g_object_unref(js);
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
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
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
  if (event == WEBKIT_LOAD_STARTED) {
    install_scripts(*core, *entry);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    entry->committed_url = uri ? uri : "";
    // A new document: the earlier one's listeners are gone with it.
    entry->listeners.clear();
  }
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
                        new WebviewLink{core.weak_from_this(), options.label}, delete_link,
                        GConnectFlags{});

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // A page restored from the back/forward cache would still carry an outdated frame key.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_page_cache(settings, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core.web_context.get(),
                   "user-content-manager", entry->content.get(), "settings", settings,
                   "is-controlled-by-automation", options.controlled_by_automation, nullptr));
  g_object_unref(settings);
  entry->view = view;
  // Our own reference (the floating one is sunk here); the container adds its own.
  entry->view_ref = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  if (options.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed),
                        new WebviewLink{core.weak_from_this(), options.label}, delete_link,
                        GConnectFlags{});
  g_signal_connect_data(view, "destroy", G_CALLBACK(on_destroy),
                        new WebviewLink{core.weak_from_this(), options.label}, delete_link,
                        GConnectFlags{});
  WebviewEntry* raw = entry.get();
  core.webviews.emplace(options.label, std::move(entry));
  return raw;
}

void load_url(AppCore& core, WebviewEntry& entry, const std::string& url) {
  webkit_web_view_load_uri(entry.view, core.resolve_url(url).c_str());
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
