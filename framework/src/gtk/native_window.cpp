/*
 * Builds a top-level GTK window around a web view and turns its GTK signals into the application's
 * window events. create_window makes the web view, then the widgets, stores the entry in
 * core.windows, connects the handlers, and at the end loads the page or leaves it held. Handlers
 * carry a weak core and a label, and those that need the entry look it up anew, because it may be
 * gone. Closing goes from delete-event through request_close to on_destroy, which drops the entry
 * and may end the application after the last window.
 */
#include "gtk/native_window.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gtk/child_webviews.h"
#include "gtk/deferred_pages.h"
#include "gtk/geometry_waits.h"
#include "gtk/webview_factory.h"
#include "log.h"

namespace lumo::framework::gtk {
namespace {

struct WindowLink {
  std::weak_ptr<AppCore> core;
  std::string label;
};

// Runs when the signal connection goes away, so a link lives as long as its handler.
void delete_window_link(gpointer data, GClosure*) {
  delete static_cast<WindowLink*>(data);
}

std::shared_ptr<AppCore> core_of(gpointer data) {
  return static_cast<WindowLink*>(data)->core.lock();
}
// A reference into the link, valid while the handler exists. Work posted for later must copy the
// label.
const std::string& label_of(gpointer data) {
  return static_cast<WindowLink*>(data)->label;
}

void connect_window_signal(AppCore& core, gpointer instance, const char* signal, GCallback callback,
                           const std::string& label) {
  g_signal_connect_data(instance, signal, callback, new WindowLink{core.weak_from_this(), label},
                        delete_window_link, GConnectFlags{});
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto core = core_of(data))
    request_close(*core, label_of(data));
  return TRUE;  // destroyed by request_close when nobody objects
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto core = core_of(data);
  if (!core)
    return;
  const std::string label = label_of(data);
  const auto found = core->windows.find(label);
  // A window built again under the same label is not the one going away.
  if (found == core->windows.end() || GTK_WIDGET(found->second->window) != widget)
    return;
  // Erased before the event goes out: a listener finds the label free and may build a new window
  // under it. The empty check below then counts that window and the application keeps running.
  core->windows.erase(found);
  WindowEvent event;
  event.kind = WindowEventKind::Destroyed;
  core->dispatch_window_event(label, event);
  // Losing the last window before the application has started does not end it.
  if (core->windows.empty() && core->started) {
    RunEvent exit;
    exit.kind = RunEventKind::ExitRequested;
    // Shared, so that a listener holding a copy of the event still sets the flag read below.
    exit.exit_prevented = std::make_shared<std::atomic<bool>>(false);
    core->dispatch_run_event(exit);
    if (!exit.exit_prevented->load())
      core->quit(core->exit_code.load());
  }
}

// Compares the new geometry with the last one and sends Resized, Moved, both or neither. A pure
// move sends just Moved; the first call has nothing to compare with and sends both.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto core = core_of(data);
  if (!core)
    return FALSE;
  const std::string label = label_of(data);
  WindowEntry* entry = core->find_window(label);
  if (entry == nullptr)
    return FALSE;
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  int width = 0, height = 0;
  // GTK answers in logical pixels: 800 by 600 at scale 2 is reported as 1600 by 1200.
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  PhysicalSize size{static_cast<std::uint32_t>(width * scale),
                    static_cast<std::uint32_t>(height * scale)};
  PhysicalPosition position;
  if (GdkWindow* native = gtk_widget_get_window(widget)) {
    GdkRectangle frame{};
    // The frame includes the window manager's decorations, so the position is that of the outer
    // corner, while the size above leaves those decorations out.
    gdk_window_get_frame_extents(native, &frame);
    position = {frame.x * scale, frame.y * scale};
  }
  const bool first = !entry->has_geometry;
  const bool resized = first || !(size == entry->last_size);
  const bool moved = first || !(position == entry->last_position);
  // Stored before the events go out: a listener may destroy the window, and the entry must not be
  // used after that.
  entry->has_geometry = true;
  entry->last_size = size;
  entry->last_position = position;
  if (resized) {
    WindowEvent event;
    event.kind = WindowEventKind::Resized;
    event.size = size;
    core->dispatch_window_event(label, event);
  }
  if (moved) {
    WindowEvent event;
    event.kind = WindowEventKind::Moved;
    event.position = position;
    core->dispatch_window_event(label, event);
  }
  // GTK finishes its own handling of the event first; the waits read the geometry after it.
  if (!core->geometry_waits.empty()) {
    // Only a weak core and a copied label go along, as both window and core may be gone when the
    // task runs. For a vanished window, its waits simply finish.
    runtime::post_to_main([weak = core->weak_from_this(), label] {
      if (auto alive = weak.lock())
        check_geometry_waits(*alive, label);
    });
  }
  // FALSE lets GTK go on with its own handling of the event, which it needs to lay out the new
  // size.
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto core = core_of(data)) {
    WindowEvent event;
    event.kind = WindowEventKind::Focused;
    event.focused = true;
    core->dispatch_window_event(label_of(data), event);
  }
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto core = core_of(data)) {
    WindowEvent event;
    event.kind = WindowEventKind::Focused;
    event.focused = false;
    core->dispatch_window_event(label_of(data), event);
  }
  return FALSE;
}

void on_scale(GObject* object, GParamSpec*, gpointer data) {
  auto core = core_of(data);
  if (!core)
    return;
  WindowEntry* entry = core->find_window(label_of(data));
  if (entry == nullptr)
    return;
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(object)));
  // create_window fills last_scale, so a notification that repeats the starting scale sends
  // nothing.
  if (scale == entry->last_scale)
    return;
  entry->last_scale = scale;
  WindowEvent event;
  event.kind = WindowEventKind::ScaleFactorChanged;
  event.scale_factor = scale;
  core->dispatch_window_event(entry->label, event);
}

void on_layer_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto core = core_of(data);
  if (!core)
    return;
  // Sizes may not change inside an allocation; place the children right after it.
  runtime::post_to_main([weak = std::weak_ptr<AppCore>(core), label = label_of(data),
                         width = allocation->width, height = allocation->height] {
    if (auto alive = weak.lock())
      layout_children(*alive, label, width, height);
  });
}

// The window manager's buttons and menu entries (Motif hints): without maximize or minimize
// when the configuration says so; resize, move and close as GTK decided.
void on_realize_functions(GtkWidget* widget, gpointer data) {
  auto core = core_of(data);
  WindowEntry* entry = core ? core->find_window(label_of(data)) : nullptr;
  // Exists by now: GTK's own realize handler runs before this one.
  GdkWindow* native = gtk_widget_get_window(widget);
  if (entry == nullptr || native == nullptr)
    return;
  // The call below replaces the whole set, so each permitted function has to be listed. A
  // resizable, closable window that may be minimized but not maximized gets move, resize, close
  // and minimize.
  int functions = GDK_FUNC_MOVE;
  if (gtk_window_get_resizable(GTK_WINDOW(widget)))
    functions |= GDK_FUNC_RESIZE;
  if (gtk_window_get_deletable(GTK_WINDOW(widget)))
    functions |= GDK_FUNC_CLOSE;
  if (entry->minimizable)
    functions |= GDK_FUNC_MINIMIZE;
  if (entry->maximizable)
    functions |= GDK_FUNC_MAXIMIZE;
  gdk_window_set_functions(native, static_cast<GdkWMFunction>(functions));
}

// What X11 and WebKitGTK have no switch for: said once per option for the run, when a window
// asks for something other than the platform's own behaviour.
void log_unsupported_options(AppCore& core, const WindowConfig& config) {
  // Some options are negated so that true in the first field means the window asks for something
  // that cannot be applied.
  const std::pair<bool, const char*> options[] = {
      {!config.shadow, "shadow: false (the compositor draws window shadows)"},
      {config.accept_first_mouse, "acceptFirstMouse: true (X11 has no such switch)"},
      {config.content_protected,
       "contentProtected: true (X11 cannot keep a window out of screen captures)"},
      {!config.link_previews, "linkPreviews: false (WebKitGTK shows no link previews)"},
  };
  for (const auto& [asked, text] : options) {
    // The insert succeeds once per text. It is reached only for an option that was asked for, so a
    // window with default settings does not use up the message.
    if (asked && core.logged_unsupported_options.insert(text).second)
      log_info(fmt::format("window `{}`: {} is not applied on this platform", config.label, text));
  }
}

// Must run before the window is realized, when its visual is fixed. App-paintable keeps GTK from
// drawing its own background; without an RGBA visual on the screen, the default one stays.
void make_transparent(GtkWidget* window) {
  gtk_widget_set_app_paintable(window, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
    gtk_widget_set_visual(window, visual);
}

}  // namespace

// Steps that can fail come first, so an error returns before a GTK window exists. On success the
// window is registered, its signals are connected and its page is loading or held.
Result<void> create_window(AppCore& core, const WindowConfig& config) {
  if (!valid_label(config.label)) {
    return fail(fmt::format("invalid window label `{}`: use letters, digits, '-', '/', ':' and '_'",
                            config.label));
  }
  // Both tables are checked because the window's own web view takes the same label, which a child
  // web view may already have.
  if (core.find_window(config.label) != nullptr || core.find_webview(config.label) != nullptr) {
    return fail(fmt::format("a window with label `{}` already exists", config.label));
  }
  WebviewOptions options;
  options.label = config.label;
  options.window_label = config.label;
  options.devtools = config.devtools.value_or(core.context.development);
  options.transparent = config.transparent;
  options.zoom_hotkeys = config.zoom_hotkeys;
  options.drag_drop = config.drag_drop;
  options.incognito = config.incognito;
  options.autoplay = config.autoplay;
  // Automation drives one web view: the first created while no other has the role.
  options.controlled_by_automation = core.automation && core.automation_webview.empty();
  auto webview = create_webview(core, options);
  if (!webview)
    return fail(webview.error());
  // Recorded only after creation succeeded, so a failed attempt leaves the role for the next
  // window.
  if (options.controlled_by_automation)
    core.automation_webview = config.label;

  GtkWidget* widget = gtk_application_window_new(core.gtk_app);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(std::lround(config.width)),
                              static_cast<int>(std::lround(config.height)));
  gtk_window_set_resizable(window, config.resizable);
  // GTK sizes a window that is not resizable by its content's request and ignores the default
  // size, so the size is requested as well.
  if (!config.resizable) {
    gtk_widget_set_size_request(widget, static_cast<int>(std::lround(config.width)),
                                static_cast<int>(std::lround(config.height)));
  }
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  // A window that does not accept focus must not ask for it when it appears either.
  gtk_window_set_focus_on_map(window, config.focus && config.focusable);
  gtk_window_set_deletable(window, config.closable);
  if (config.visible_on_all_workspaces)
    gtk_window_stick(window);
  // Connected before the window is shown, because showing realizes it. The entry is looked up only
  // then, so it may be stored further down.
  if (!config.maximizable || !config.minimizable)
    connect_window_signal(core, widget, "realize", G_CALLBACK(on_realize_functions), config.label);
  log_unsupported_options(core, config);
  if (config.transparent)
    make_transparent(widget);
  // Centering wins over coordinates, and coordinates count only as a pair: an x without a y leaves
  // the placement to the window manager.
  if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (config.x && config.y) {
    gtk_window_move(window, static_cast<int>(std::lround(*config.x)),
                    static_cast<int>(std::lround(*config.y)));
  }
  if (config.maximized)
    gtk_window_maximize(window);
  if (config.fullscreen)
    gtk_window_fullscreen(window);

  // The web view fills the overlay, and a fixed layer above it holds the child web views at their
  // own positions.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET((*webview)->view));
  GtkWidget* layer = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
  // Clicks outside the child web views reach the window's own web view.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), layer, TRUE);
  gtk_container_add(GTK_CONTAINER(widget), overlay);

  auto entry = std::make_unique<WindowEntry>();
  entry->label = config.label;
  entry->window = window;
  entry->overlay = overlay;
  entry->child_layer = layer;
  entry->resizable = config.resizable;
  entry->always_on_top = config.always_on_top;
  entry->maximizable = config.maximizable;
  entry->minimizable = config.minimizable;
  entry->last_scale = std::max(1, gtk_widget_get_scale_factor(widget));
  // With one side given, the other gets a value that does not limit: 0 for a minimum, G_MAXINT for
  // a maximum. A max_width of 800 alone gives 800 by 2147483647.
  if (config.min_width || config.min_height)
    entry->min_size = LogicalSize{config.min_width.value_or(0), config.min_height.value_or(0)};
  if (config.max_width || config.max_height) {
    entry->max_size =
        LogicalSize{config.max_width.value_or(G_MAXINT), config.max_height.value_or(G_MAXINT)};
  }
  apply_geometry_hints(*entry);
  // Stored before the window is shown: on_configure and on_realize_functions return early when
  // they find no entry, and the first geometry would be lost.
  core.windows.emplace(config.label, std::move(entry));

  connect_window_signal(core, widget, "delete-event", G_CALLBACK(on_delete), config.label);
  connect_window_signal(core, widget, "destroy", G_CALLBACK(on_destroy), config.label);
  connect_window_signal(core, widget, "configure-event", G_CALLBACK(on_configure), config.label);
  connect_window_signal(core, widget, "focus-in-event", G_CALLBACK(on_focus_in), config.label);
  connect_window_signal(core, widget, "focus-out-event", G_CALLBACK(on_focus_out), config.label);
  connect_window_signal(core, widget, "notify::scale-factor", G_CALLBACK(on_scale), config.label);
  // On the layer, not the window: its allocation is the area in which the children are placed.
  connect_window_signal(core, layer, "size-allocate", G_CALLBACK(on_layer_allocate), config.label);

  // Shown even for a hidden window, since showing a window later does not show the widgets inside
  // it.
  gtk_widget_show(GTK_WIDGET((*webview)->view));
  gtk_widget_show(layer);
  gtk_widget_show(overlay);
  if (config.visible)
    gtk_widget_show(widget);
  // hold_page is asked only for a hidden window. When it answers true it has kept the URL, and
  // loading here as well would start the page too early.
  if (config.visible || !hold_page(core, *core.windows.at(config.label), config.url))
    load_url(core, **webview, config.url);
  return ok();
}

void apply_geometry_hints(WindowEntry& entry) {
  // Clamps before rounding, as a double beyond the int range cannot be converted: -5 becomes 0,
  // and anything above G_MAXINT becomes G_MAXINT.
  const auto px = [](double logical) {
    return static_cast<int>(std::lround(std::clamp<double>(logical, 0, G_MAXINT)));
  };
  GdkGeometry hints{};
  // The bits tell GTK which fields of the hints count; the zeros left in the others are ignored.
  int mask = 0;
  if (entry.min_size) {
    hints.min_width = px(entry.min_size->width);
    hints.min_height = px(entry.min_size->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (entry.max_size) {
    hints.max_width = px(entry.max_size->width);
    hints.max_height = px(entry.max_size->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  // With neither limit set, the empty mask removes limits applied earlier.
  gtk_window_set_geometry_hints(entry.window, nullptr, mask ? &hints : nullptr,
                                static_cast<GdkWindowHints>(mask));
}

// Asks the listeners first and destroys the window only when none objects. The rest of the cleanup
// follows in on_destroy, which gtk_widget_destroy triggers.
void request_close(AppCore& core, const std::string& label) {
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  event.close_prevented = std::make_shared<std::atomic<bool>>(false);
  core.dispatch_window_event(label, event);
  if (event.close_prevented->load())
    return;
  // Looked up after the event, because a listener may already have destroyed the window.
  if (WindowEntry* entry = core.find_window(label))
    gtk_widget_destroy(GTK_WIDGET(entry->window));
}

}  // namespace lumo::framework::gtk
