// Shared by the start-up benchmarks: the monotonic clock, child processes with captured output,
// percentiles and a bare WebKitGTK window serving the fixture pages from a custom scheme.
#pragma once

#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace lumo::bench {

inline std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct ChildRun {
  std::int64_t spawned_ns = 0;  // just before posix_spawn
  std::string out;              // everything the child wrote to stdout
  int status = -1;              // exit status, or -1 when it did not exit normally
};

// Runs `args` (args[0] is the program path) with stdout captured; stderr is inherited.
inline ChildRun run_child(const std::vector<std::string>& args) {
  ChildRun run;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0)
    return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  run.spawned_ns = now_ns();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return run;
  }
  char buffer[65536];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0)
      run.out.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      break;
  }
  close(pipe_fds[0]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return run;
}

// The text after "<tag> " on the first line that starts with it, or empty.
inline std::string tagged_line(const std::string& out, const std::string& tag) {
  const std::string prefix = tag + " ";
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos)
      end = out.size();
    if (out.compare(at, prefix.size(), prefix) == 0)
      return out.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
  }
  return {};
}

// Nearest-rank percentile (0 < p <= 100) of unsorted values.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, values.size());
  return values[rank - 1];
}

inline double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A plain GTK window with one WebKitWebView: pages come from bench://localhost/ (read from the
// fixture folder, or from `BareSite::root`), and script messages to the handler "bench" go to
// `on_message`, which returns the reply text. Runs gtk_main() until `quit_bare_view()`.
using BareMessageHandler = std::function<std::string(const std::string& message)>;

// Where the bare view's pages come from. A built front end (module scripts, fonts fetched with
// CORS) needs its scheme registered as secure and CORS-enabled, as the framework registers its
// own; `load_message` is then posted to "bench" from the page's load event by a user script,
// since such a page does not post one itself. `sandboxed` runs the web process in WebKit's
// bubblewrap sandbox, as the application runs its own pages wherever the machine allows it.
struct BareSite {
  std::string root = LUMO_BENCH_ASSETS;
  bool secure_cors = false;
  std::string load_message;
  bool sandboxed = false;
};

namespace detail {

inline BareMessageHandler& bare_handler() {
  static BareMessageHandler handler;
  return handler;
}

inline std::string& bare_root() {
  static std::string root;
  return root;
}

inline const char* bare_mime(const std::string& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},         {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},        {".woff2", "font/woff2"},      {".woff", "font/woff"},
      {".wasm", "application/wasm"}};
  for (const auto& [suffix, mime] : kTypes) {
    if (g_str_has_suffix(file.c_str(), suffix))
      return mime;
  }
  return "application/octet-stream";
}

inline void on_bare_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string file =
      bare_root() + (path && std::string_view(path) != "/" ? path : "/index.html");
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* mime = bare_mime(file);
  GInputStream* stream =
      g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime);
  g_object_unref(stream);
}

inline gboolean on_bare_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer) {
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  const std::string answer = bare_handler()(text);
  JSCValue* js = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, js);
  g_object_unref(js);
  return TRUE;
}

}  // namespace detail

inline int run_bare_view(const char* page, BareMessageHandler on_message, BareSite site = {}) {
  detail::bare_handler() = std::move(on_message);
  detail::bare_root() = site.root;
  gtk_init(nullptr, nullptr);
  WebKitWebContext* web_context = webkit_web_context_get_default();
  if (site.sandboxed)
    webkit_web_context_set_sandbox_enabled(web_context, TRUE);
  webkit_web_context_register_uri_scheme(web_context, "bench", detail::on_bare_request, nullptr,
                                         nullptr);
  if (site.secure_cors) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!site.load_message.empty()) {
    const std::string source =
        "window.addEventListener('load', () => window.webkit.messageHandlers.bench.postMessage('" +
        site.load_message + "'));";
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(detail::on_bare_message), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  // A page that cannot load, or a web process that dies, ends the run without its result
  // instead of leaving it waiting.
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer) -> gboolean {
                     std::fprintf(stderr, "bare view: %s did not load: %s\n", uri,
                                  error != nullptr ? error->message : "");
                     gtk_main_quit();
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
                     std::fprintf(stderr, "bare view: the web process ended\n");
                     gtk_main_quit();
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  const std::string uri = std::string("bench://localhost/") + page;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_main();
  return 0;
}

inline void quit_bare_view() {
  gtk_main_quit();
}

// Sends the children's web data, caches and settings to a fresh folder under /tmp, so runs
// never touch the user's own.
inline std::string use_private_xdg_dirs(const char* name) {
  std::string root = std::string("/tmp/") + name + "-XXXXXX";
  if (mkdtemp(root.data()) == nullptr)
    return {};
  for (const char* variable :
       {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    const std::string dir = root + "/" + variable;
    g_mkdir_with_parents(dir.c_str(), 0700);
    setenv(variable, dir.c_str(), 1);
  }
  return root;
}

// The one-minute load average as /proc/loadavg gives it, or "?".
inline std::string load_average() {
  gchar* text = nullptr;
  if (!g_file_get_contents("/proc/loadavg", &text, nullptr, nullptr))
    return "?";
  std::string out(text);
  g_free(text);
  return out.substr(0, out.find(' '));
}

// The folder of the running executable (with a trailing '/').
inline std::string own_dir() {
  char path[4096];
  const ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
  if (got <= 0)
    return "./";
  std::string text(path, static_cast<std::size_t>(got));
  return text.substr(0, text.rfind('/') + 1);
}

}  // namespace lumo::bench
