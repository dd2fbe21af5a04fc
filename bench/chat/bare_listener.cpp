// The floor of the incoming-message benchmark: a bare GTK window and WebKitWebView whose page
// connects socket.io to the dev platform, logs in with the token given and appends each pushed
// message's text as a text node. Prints "READY" once logged in and "LAST <epoch ms>" (the page's
// clock) when the message with the given id has been appended, then ends.
//   lumo_bench_chat_bare_listener <token> <last message id>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kOrigin = "http://127.0.0.1:4180/";

// The page; {0} is the token, {1} the last message id (both JSON strings).
constexpr const char* kPage = R"(<!doctype html><html><body><div id="log"></div>
<script src="/socketio/socket.io/socket.io.js"></script>
<script>
const post = (text) => window.webkit.messageHandlers.bench.postMessage(text);
const log = document.getElementById('log');
const socket = io('/lumo', {{ path: '/socketio/socket.io', transports: ['websocket'] }});
socket.on('connect', () => {{
  socket.emit('auth:login', {{ tokenId: {0}, tenantId: 'tenant-demo', deviceId: 'bench-bare' }});
  setTimeout(() => post('READY'), 300);
}});
socket.on('message', (payload, ack) => {{
  if (ack) ack({{ name: payload.name, ack: true, action: 'received' }});
  const message = payload.content && payload.content.message;
  if (!message) return;
  log.appendChild(document.createTextNode(message.content.text));
  if (message.id === {1}) post('LAST ' + Date.now());
}});
</script></body></html>)";

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20)
      out += c;
  }
  return out + "\"";
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  std::printf("%s\n", text);
  std::fflush(stdout);
  const bool last = g_str_has_prefix(text, "LAST ");
  g_free(text);
  if (last)
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <token> <last message id>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string page = fmt::format(kPage, json_string(argv[1]), json_string(argv[2]));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), kOrigin);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
