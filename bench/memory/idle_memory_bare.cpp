// The floor of the idle-memory benchmark: bare GTK and WebKitGTK holding what the signed-in
// application holds at rest, and nothing of its own code. Two web views of one web context, its
// website data kept in fixed folders (cookies in SQLite) and its web processes sandboxed, as the
// application's are: a shown 1280 × 800 window whose view shows the page in <main page file> (the
// application's main window as a static page: its document and style sheets, without scripts),
// and a hidden, undecorated 80 × 80 window whose transparent view shows a floating button page.
// Pages paint on the CPU when the machine has no GPU render node, as the application chooses.
// Prints "READY" once both pages have loaded; ends on SIGTERM, or with status 1 when a web
// process ends (a floor without it would hold nothing to compare).
//   lumo_bench_idle_memory_bare <data folder> <main page file>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The floating button: a round button holding a logo, an unread badge and a two-item menu, both
// hidden, as the application's widget page lays them out.
constexpr const char* kWidgetPage = R"(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: transparent; overflow: hidden; }
.float { width: 80px; height: 80px; display: flex; align-items: center; justify-content: center; }
.button { position: relative; width: 56px; height: 56px; border: 0; border-radius: 50%;
  padding: 0; background: #0b84d8; box-shadow: 0 2px 8px rgba(0, 0, 0, .25); }
.button svg { width: 56px; height: 56px; }
.badge { position: absolute; top: 0; right: 0; min-width: 18px; height: 18px; border-radius: 9px;
  background: #e53935; color: #fff; font: 11px/18px sans-serif; }
.menu { position: absolute; inset: 0; background: #fff; }
</style></head><body><div class="float"><button class="button" type="button">
<svg viewBox="0 0 56 56"><circle cx="28" cy="28" r="28" fill="#0b84d8"/>
<path d="M16 20h24v14H26l-6 6v-6h-4z" fill="#fff"/></svg>
<span class="badge" hidden></span></button>
<div class="menu" hidden><button type="button">hide</button><button type="button">cancel</button></div>
</div></body></html>)";

struct Floor {
  int loaded = 0;
};

// The framework's painting choice: Skia's CPU raster without a GPU render node, unless the
// environment already chose.
void choose_painting() {
  if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING") != nullptr)
    return;
  GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
  bool gpu = false;
  if (dri != nullptr) {
    for (const char* name; !gpu && (name = g_dir_read_name(dri)) != nullptr;)
      gpu = g_str_has_prefix(name, "renderD");
    g_dir_close(dri);
  }
  if (!gpu)
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", TRUE);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  if (event != WEBKIT_LOAD_FINISHED || ++floor->loaded != 2)
    return;
  std::printf("READY\n");
  std::fflush(stdout);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  std::fprintf(stderr, "a web process of the floor ended\n");
  std::exit(1);
}

GtkWidget* add_view(WebKitWebContext* context, GtkWidget* window, Floor& floor) {
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &floor);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <data folder> <main page file>\n", argv[0]);
    return 2;
  }
  gchar* main_page = nullptr;
  if (!g_file_get_contents(argv[2], &main_page, nullptr, nullptr)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  choose_painting();
  gtk_init(&argc, &argv);

  const std::string data_dir = std::string(argv[1]) + "/data";
  const std::string cache_dir = std::string(argv[1]) + "/cache";
  if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0 ||
      g_mkdir_with_parents(cache_dir.c_str(), 0700) != 0) {
    std::fprintf(stderr, "cannot make the data folders under %s\n", argv[1]);
    return 1;
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const std::string cookies = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  Floor floor;
  GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(main_window), 1280, 800);
  GtkWidget* main_view = add_view(context, main_window, floor);

  GtkWidget* widget_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(widget_window), 80, 80);
  gtk_window_set_decorated(GTK_WINDOW(widget_window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget_window), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(widget_window), TRUE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_window)))
    gtk_widget_set_visual(widget_window, rgba);
  gtk_widget_set_app_paintable(widget_window, TRUE);
  GtkWidget* widget_view = add_view(context, widget_window, floor);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(widget_view), &clear);

  webkit_web_view_load_html(WEBKIT_WEB_VIEW(main_view), main_page, nullptr);
  g_free(main_page);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(widget_view), kWidgetPage, nullptr);
  gtk_widget_show_all(main_window);
  // The widget window stays hidden, as the application's does while its main window shows.
  gtk_widget_show(widget_view);

  g_signal_connect(main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  gtk_widget_destroy(widget_window);
  g_object_unref(context);
  return 0;
}
