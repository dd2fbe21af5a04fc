/*
 * Two web views in one window pass messages through this process by way of one shared state on the
 * GTK main thread. A child call is parked under a fresh key while its request goes to the main
 * page, either through that page's waiting message or through a queue. The main page's answer
 * names the key, which releases the parked call. Callbacks must be stored before the views load,
 * and the first child message that is not a ping ends the loop.
 */
#include "bridge_floor.h"

#include <deque>
#include <initializer_list>
#include <map>
#include <utility>

#include "bench_support.h"

namespace lumo::bench {
namespace {

// Main thread only.
struct FloorState {
  std::function<void()> on_call;
  std::function<void(const std::string&)> on_report;
  // Makes each request key unique within the process, so answers may come back in any order.
  std::uint64_t sequence = 0;
  // The child's calls waiting for the main page's answer, by request key.
  std::map<std::string, WebKitScriptMessageReply*> calls;
  // The main page's waiting message, and what arrived while there was none.
  WebKitScriptMessageReply* waiter = nullptr;
  // Filled only while no waiter is held, and a waiter is held only once this is empty, so the two
  // are never both set. Requests leave in arrival order.
  std::deque<std::string> queued;
};

// The signal callbacks are connected without user data, so they all reach the run's state through
// this one static object.
FloorState& state() {
  static FloorState floor;
  return floor;
}

// A value that is not a string gives empty text, which on_child_message takes as a report and
// on_respond_message rejects for having no newline.
std::string text_of(JSCValue* value) {
  if (!jsc_value_is_string(value))
    return {};
  gchar* raw = jsc_value_to_string(value);
  std::string text = raw;
  g_free(raw);
  return text;
}

// The string is built in the context of the message being handled, which need not be the message
// that `reply` belongs to.
void answer(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& text) {
  JSCValue* js = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
  webkit_script_message_reply_return_value(reply, js);
  g_object_unref(js);
}

// The child's call: held, and its request handed to the main page.
gboolean on_child_message(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer) {
  FloorState& floor = state();
  const std::string text = text_of(value);
  // Any text but "ping" counts as the final report. It is answered before the loop is told to
  // quit.
  if (text != "ping") {
    answer(reply, value, "null");
    floor.on_report(text);
    gtk_main_quit();
    return TRUE;
  }
  floor.on_call();
  const std::string key = "pexo-child-floor:ping:" + std::to_string(floor.sequence++);
  // The reply must outlive this callback, so a reference is taken here and released in
  // on_respond_message.
  floor.calls.emplace(key, webkit_script_message_reply_ref(reply));
  // The key goes into the JSON unescaped, which works because it holds only fixed text and digits,
  // as in "pexo-child-floor:ping:0".
  std::string request = R"({"sourceLabel":"pexo-child-floor","requestKey":")" + key +
                        R"(","payload":{"method":"ping","params":null}})";
  if (floor.waiter != nullptr) {
    // The slot is emptied before the answer goes out, since one waiting message can carry only one
    // request.
    WebKitScriptMessageReply* waiter = std::exchange(floor.waiter, nullptr);
    answer(waiter, value, request);
    webkit_script_message_reply_unref(waiter);
  } else {
    floor.queued.push_back(std::move(request));
  }
  return TRUE;
}

// The main page waits for the next request.
gboolean on_next_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer) {
  FloorState& floor = state();
  if (!floor.queued.empty()) {
    answer(reply, value, floor.queued.front());
    floor.queued.pop_front();
  } else {
    // Only the newest waiting message is kept, so the reference to an earlier one is dropped
    // first.
    if (floor.waiter != nullptr)
      webkit_script_message_reply_unref(floor.waiter);
    floor.waiter = webkit_script_message_reply_ref(reply);
  }
  return TRUE;
}

// The main page's answer, "<request key>\n<response>": it goes to the held call, and the main
// page's message is answered at once.
gboolean on_respond_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer) {
  FloorState& floor = state();
  const std::string text = text_of(value);
  const auto split = text.find('\n');
  // Without a newline `split` is npos and the whole text is looked up, but the test below still
  // refuses it.
  const auto found = floor.calls.find(text.substr(0, split));
  if (split == std::string::npos || found == floor.calls.end()) {
    answer(reply, value, "unknown key");
    return TRUE;
  }
  // Only the first newline separates, so later ones stay part of the response.
  answer(found->second, value, text.substr(split + 1));
  webkit_script_message_reply_unref(found->second);
  // Erasing the entry makes a second answer for the same key end as "unknown key" instead of using
  // a released reply.
  floor.calls.erase(found);
  answer(reply, value, "null");
  return TRUE;
}

struct Handler {
  const char* name;
  GCallback on_message;
};

// A web view whose script messages to each handler go to its callback, showing `page`.
GtkWidget* bare_view(std::initializer_list<Handler> handlers, const char* page) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const Handler& handler : handlers) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.name,
                                                                           nullptr);
    // The signal detail has to equal the registered handler name, so each callback sees only its
    // own handler's messages.
    const std::string signal = std::string("script-message-with-reply-received::") + handler.name;
    g_signal_connect(content, signal.c_str(), handler.on_message, nullptr);
  }
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  // The view holds its own reference to the manager from here on.
  g_object_unref(content);
  const std::string uri = std::string("bench://localhost/") + page;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  return view;
}

}  // namespace

int run_bridge_floor(const std::function<void()>& on_call,
                     const std::function<void(const std::string& report)>& on_report) {
  state().on_call = on_call;
  state().on_report = on_report;
  gtk_init(nullptr, nullptr);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bench",
                                         detail::on_bare_request, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* main_view = bare_view(
      {{"next", G_CALLBACK(on_next_message)}, {"respond", G_CALLBACK(on_respond_message)}},
      "bridge_floor.html");
  gtk_box_pack_start(GTK_BOX(box), main_view, TRUE, TRUE, 0);
  GtkWidget* child =
      bare_view({{"bench", G_CALLBACK(on_child_message)}}, "roundtrip.html?calls=2000&warmup=200");
  gtk_widget_set_size_request(child, 320, 240);
  gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  // Returns after the child's report or when the window is destroyed; the result is 0 either way,
  // so only `on_report` tells that a report came.
  gtk_main();
  return 0;
}

}  // namespace lumo::bench
