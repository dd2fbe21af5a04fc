/*
 * Creates, places and controls web views by label. A child's position and size are kept in its
 * `WebviewEntry` as unrounded logical values; `place` applies them to the window's `child_layer`,
 * a `GtkFixed`. For auto-resizing children `remember_share` also stores them as fractions of the
 * layer, from which `layout_children` computes new values when the layer changes size. Any change
 * of geometry must therefore update the entry first, then place it, then renew the share.
 */
#include "gtk/child_webviews.h"

#include <fmt/format.h>

#include <cmath>

#include "gtk/asset_scheme.h"
#include "gtk/native_window.h"
#include "gtk/webview_factory.h"

namespace lumo::framework::gtk {
namespace {

// Halves round away from zero: 10.5 becomes 11 and -0.5 becomes -1.
int px(double logical) {
  return static_cast<int>(std::lround(logical));
}

Result<WebviewEntry*> webview_or_error(AppCore& core, const std::string& label) {
  WebviewEntry* entry = core.find_webview(label);
  if (entry == nullptr)
    return fail(fmt::format("webview `{}` not found", label));
  return entry;
}

// Geometry can be set only on children, since a window's own web view follows its window.
Result<WebviewEntry*> child_or_error(AppCore& core, const std::string& label) {
  auto entry = webview_or_error(core, label);
  if (!entry)
    return entry;
  if (!(*entry)->is_child)
    return fail(fmt::format("webview `{}` is a window's own webview; move its window", label));
  return entry;
}

void place(AppCore& core, WebviewEntry& entry) {
  WindowEntry* window = core.find_window(entry.window_label);
  if (window == nullptr)
    return;
  // The view must already be in the layer, because `gtk_fixed_move` works only on an existing
  // child.
  gtk_fixed_move(GTK_FIXED(window->child_layer), GTK_WIDGET(entry.view), px(entry.x), px(entry.y));
  // A size that rounds to 0 is requested as 1 pixel, while the entry keeps the value asked for.
  gtk_widget_set_size_request(GTK_WIDGET(entry.view), std::max(1, px(entry.width)),
                              std::max(1, px(entry.height)));
}

// With auto-resize on, a child keeps its share of the window's content area.
void remember_share(AppCore& core, WebviewEntry& entry) {
  WindowEntry* window = core.find_window(entry.window_label);
  if (window == nullptr)
    return;
  const double w = gtk_widget_get_allocated_width(window->child_layer);
  const double h = gtk_widget_get_allocated_height(window->child_layer);
  // GTK reports a size of 1 by 1 for a widget that has not been laid out. Shares taken from it
  // would be absurd (a width of 400 would become 400 times the layer), so the old ones stay.
  if (w <= 1 || h <= 1)
    return;
  // In a layer 800 wide, an x of 200 gives 0.25 and a width of 400 gives 0.5.
  entry.share_x = entry.x / w;
  entry.share_y = entry.y / h;
  entry.share_width = entry.width / w;
  entry.share_height = entry.height / h;
}

}  // namespace

Result<void> create_child_webview(AppCore& core, const std::string& window_label,
                                  const ChildWebviewConfig& config) {
  WindowEntry* window = core.find_window(window_label);
  if (window == nullptr)
    return fail(fmt::format("window `{}` not found", window_label));
  // A child may not take a window's label, because operations here find their web view by label
  // alone.
  if (core.find_window(config.label) != nullptr) {
    return fail(fmt::format("a window with label `{}` already exists", config.label));
  }
  // Checked before the view is created, so that this failure leaves nothing to clean up.
  if (config.url.empty())
    return fail(std::string("a child webview needs a url"));
  WebviewOptions options;
  options.label = config.label;
  options.window_label = window_label;
  options.is_child = true;
  options.devtools = config.devtools;
  options.transparent = config.transparent;
  options.zoom_hotkeys = config.zoom_hotkeys;
  // In a run started for automation the driver may reach a child showing a guest page (the
  // application's bundled pages, which a test reads). A child of a remote page never: WebKit
  // answers an automated page's media and permission requests itself, and a remote page must
  // meet the same decisions as in any other run.
  options.controlled_by_automation =
      core.automation && is_guest_url(core, core.resolve_url(config.url));
  auto entry = create_webview(core, options);
  if (!entry)
    return fail(entry.error());
  WebviewEntry& child = **entry;
  // The entry is filled before `place`, which reads the geometry from it.
  child.x = config.x;
  child.y = config.y;
  child.width = config.width;
  child.height = config.height;
  // Puts the view into the layer, which `place` needs in order to move it; `place` then adds the
  // size.
  gtk_fixed_put(GTK_FIXED(window->child_layer), GTK_WIDGET(child.view), px(child.x), px(child.y));
  place(core, child);
  gtk_widget_show(GTK_WIDGET(child.view));
  // Focus comes after showing, since a hidden widget cannot take it.
  if (config.focus)
    gtk_widget_grab_focus(GTK_WIDGET(child.view));
  load_url(core, child, config.url);
  return ok();
}

Result<void> set_webview_position(AppCore& core, const std::string& label,
                                  LogicalPosition position) {
  auto entry = child_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  (*entry)->x = position.x;
  (*entry)->y = position.y;
  place(core, **entry);
  // Without a new share, the next change of the layer's size would put the child back where the
  // old share says.
  if ((*entry)->auto_resize)
    remember_share(core, **entry);
  return ok();
}

Result<void> set_webview_size(AppCore& core, const std::string& label, LogicalSize size) {
  auto entry = child_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  (*entry)->width = size.width;
  (*entry)->height = size.height;
  place(core, **entry);
  if ((*entry)->auto_resize)
    remember_share(core, **entry);
  return ok();
}

Result<void> set_webview_auto_resize(AppCore& core, const std::string& label, bool auto_resize) {
  auto entry = child_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  (*entry)->auto_resize = auto_resize;
  // Switching on takes the present geometry as the reference. Switching off leaves the stored
  // shares, which are then ignored.
  if (auto_resize)
    remember_share(core, **entry);
  return ok();
}

Result<void> webview_show(AppCore& core, const std::string& label) {
  auto entry = webview_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  gtk_widget_show(GTK_WIDGET((*entry)->view));
  return ok();
}

Result<void> webview_hide(AppCore& core, const std::string& label) {
  auto entry = webview_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  gtk_widget_hide(GTK_WIDGET((*entry)->view));
  return ok();
}

Result<void> webview_close(AppCore& core, const std::string& label) {
  auto entry = webview_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  // A window's own web view is not destroyed by itself; a close of its window is requested
  // instead, and success does not mean that it has closed.
  if (!(*entry)->is_child) {
    request_close(core, (*entry)->window_label);
    return ok();
  }
  gtk_widget_destroy(GTK_WIDGET((*entry)->view));
  return ok();
}

Result<void> webview_focus(AppCore& core, const std::string& label) {
  auto entry = webview_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  gtk_widget_grab_focus(GTK_WIDGET((*entry)->view));
  return ok();
}

Result<void> toggle_devtools(AppCore& core, const std::string& label) {
  if (!kDevtoolsBuild)
    return fail(std::string(kNoDevtools));
  auto entry = webview_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  WebKitSettings* settings = webkit_web_view_get_settings((*entry)->view);
  // The build may allow developer tools while this web view was created without them, so both are
  // checked.
  if (!webkit_settings_get_enable_developer_extras(settings)) {
    return fail(fmt::format("developer tools are not enabled for webview `{}`", label));
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector((*entry)->view);
  // An inspector that has a web view of its own is taken as open, and the call then closes it.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return ok();
}

Result<LogicalPosition> webview_position(AppCore& core, const std::string& label) {
  auto entry = webview_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  // A window's own web view is reported at the origin of its window.
  if (!(*entry)->is_child)
    return LogicalPosition{0, 0};
  return LogicalPosition{(*entry)->x, (*entry)->y};
}

Result<LogicalSize> webview_size(AppCore& core, const std::string& label) {
  auto entry = webview_or_error(core, label);
  if (!entry)
    return fail(entry.error());
  // A child reports the stored values, not the rounded pixels: a width of 100.4 is returned as
  // such although 100 was requested from GTK.
  if ((*entry)->is_child)
    return LogicalSize{(*entry)->width, (*entry)->height};
  GtkWidget* widget = GTK_WIDGET((*entry)->view);
  return LogicalSize{static_cast<double>(gtk_widget_get_allocated_width(widget)),
                     static_cast<double>(gtk_widget_get_allocated_height(widget))};
}

void layout_children(AppCore& core, const std::string& window_label, int width, int height) {
  WindowEntry* window = core.find_window(window_label);
  if (window == nullptr)
    return;
  // Placing children requests sizes, which can lead to another layout pass; stopping at an
  // unchanged size keeps that from repeating.
  if (width == window->last_layer_width && height == window->last_layer_height)
    return;
  window->last_layer_width = width;
  window->last_layer_height = height;
  for (auto& [label, entry] : core.webviews) {
    if (!entry->is_child || entry->window_label != window_label || !entry->auto_resize)
      continue;
    // No share was stored yet, for example because auto-resize was switched on before the layer
    // had been laid out, so it is taken now from the present geometry.
    if (entry->share_width <= 0 && entry->share_height <= 0)
      remember_share(core, *entry);
    // A share of 0.25 in a layer now 1200 wide gives an x of 300. Computing from the share rather
    // than the previous x keeps rounding errors from adding up over many resizes.
    entry->x = entry->share_x * width;
    entry->y = entry->share_y * height;
    entry->width = entry->share_width * width;
    entry->height = entry->share_height * height;
    place(core, *entry);
  }
}

}  // namespace lumo::framework::gtk
