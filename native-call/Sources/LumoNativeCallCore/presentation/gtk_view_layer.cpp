// The view layer on GTK 3, which the executable has set up (this library never calls
// gtk_init). A host window is a GtkWindow of this process; its content view is the GtkOverlay
// it holds, and native views go into that overlay's pass-through GtkFixed layer, above the
// web view, each appended one frontmost. A video view is one GtkDrawingArea with a window of
// its own: it draws black, the latest picture of its track, and a tile's badges, and it takes
// the pointer so that clicks on it never reach the page below.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>

#include "mainloop/main_thread.h"
#include "media/image.h"
#include "presentation/view_layer.h"

namespace lumo::call_core::presentation {
namespace {

// The web view: the first widget, depth first, whose type name contains "WebKitWebView".
GtkWidget* find_web_view(GtkWidget* widget) {
  // The match is on the type's name, so this code needs no WebKit header or library, and a derived
  // type whose name contains the same text is found too.
  if (std::string_view(G_OBJECT_TYPE_NAME(widget)).find("WebKitWebView") !=
      std::string_view::npos) {
    return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) {
    return nullptr;
  }
  // The list is a fresh copy but the widgets in it stay owned by their container, so only the list
  // is freed and the widget returned carries no reference for the caller.
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
    found = find_web_view(GTK_WIDGET(it->data));
  }
  g_list_free(children);
  return found;
}

// Only builds the path; the caller then fills it or clips to it. The radius is capped at half the
// shorter side so that opposite corners can't overlap: a 40 by 20 box with radius 30 gets radius
// 10 and becomes a pill.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  radius = std::min({radius, w / 2, h / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without a new sub-path, cairo would draw a line from any current point to the start of the
  // first arc. The straight edges come from cairo joining each arc to the one before.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

void set_colour(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
}

// Symbolic icons tinted white, loaded once per name; null when the theme lacks one.
GdkPixbuf* symbolic_icon(const std::string& name, int size) {
  // The cache has no lock, so it relies on drawing staying on the main thread. It owns the pixbufs
  // it holds; callers must not unref what they get.
  static std::map<std::string, GdkPixbuf*> cache;
  if (name.empty()) {
    return nullptr;
  }
  // The size is part of the key, so "mic" at 16 and at 24 pixels are two entries, "mic@16" and
  // "mic@24".
  const auto key = name + "@" + std::to_string(size);
  if (const auto it = cache.find(key); it != cache.end()) {
    return it->second;
  }
  GdkPixbuf* pixbuf = nullptr;
  GtkIconInfo* info = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), name.c_str(), size,
                                                 GTK_ICON_LOOKUP_FORCE_SIZE);
  if (info != nullptr) {
    const GdkRGBA white{1, 1, 1, 1};
    pixbuf = gtk_icon_info_load_symbolic(info, &white, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_object_unref(info);
  }
  // A null result is stored as well, so an icon the theme lacks costs one lookup and not one per
  // draw.
  cache[key] = pixbuf;
  return pixbuf;
}

class GtkVideoView;

// Keeps only the newest picture; a view that draws slower than pictures arrive skips the
// ones in between.
class LatestFrameSink final : public media::VideoFrameSink {
 public:
  // The view owns its sink, so the sink holds the view weakly; a strong pointer here would make a
  // cycle and neither would be freed.
  explicit LatestFrameSink(std::weak_ptr<GtkVideoView> view) : m_view(std::move(view)) {}
  void on_frame(const media::VideoFramePtr& frame) override;
  // Clearing the flag and reading the picture under one lock means a frame that arrives just
  // afterwards posts a new task, so the last picture is not left undrawn. The picture is kept, so
  // a second call returns the same one.
  media::VideoFramePtr take() {
    std::lock_guard lock(m_mutex);
    m_pending = false;
    return m_latest;
  }

 private:
  std::weak_ptr<GtkVideoView> m_view;
  std::mutex m_mutex;
  media::VideoFramePtr m_latest;
  // True from the moment a task is posted until take() runs; at most one task per sink waits on
  // the main loop however fast frames come.
  bool m_pending = false;
};

// Must be owned by a shared_ptr, because set_track() hands weak_from_this() to the sink. That
// pointer would still be empty inside the constructor, so a track can only be set once the view is
// built.
class GtkVideoView final : public VideoView, public std::enable_shared_from_this<GtkVideoView> {
 public:
  GtkVideoView(GtkWidget* layer, int offset_x, int offset_y, const Rect& frame,
               const VideoViewStyle& style)
      : m_layer(GTK_WIDGET(g_object_ref(layer))),
        m_offset_x(offset_x),
        m_offset_y(offset_y),
        m_style(style) {
    // A new widget has a floating reference. Sinking it gives this object a reference of its own,
    // so m_area stays valid after the layer drops it or the window is destroyed.
    m_area = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
    // A drawing area doesn't ask for button or scroll events by default; without this mask the
    // swallow handler would not see them.
    gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(m_area, "draw", G_CALLBACK(&GtkVideoView::on_draw), this);
    for (const char* signal : {"button-press-event", "button-release-event", "scroll-event"}) {
      g_signal_connect(m_area, signal, G_CALLBACK(&GtkVideoView::swallow), this);
    }
    m_frame = frame;
    gtk_fixed_put(GTK_FIXED(m_layer), m_area, placed_x(), placed_y());
    apply_size();
    gtk_widget_show(m_area);
  }

  // The order matters: the track lets go of the sink first, then the handlers that carry a raw
  // pointer to this object are disconnected, and the references are dropped last because the
  // earlier steps still use both widgets.
  ~GtkVideoView() override {
    set_track(nullptr);
    g_signal_handlers_disconnect_by_data(m_area, this);
    remove_from_superview();
    g_object_unref(m_area);
    g_object_unref(m_layer);
  }

  void set_frame(const Rect& frame) override {
    if (frame == m_frame) {
      return;
    }
    m_frame = frame;
    // The area has no parent once it was removed or its window was destroyed, and gtk_fixed_move
    // needs a child of that layer. The frame is still stored.
    if (gtk_widget_get_parent(m_area) == m_layer) {
      gtk_fixed_move(GTK_FIXED(m_layer), m_area, placed_x(), placed_y());
    }
    apply_size();
  }

  // Hiding changes only visibility; the track stays attached and pictures keep arriving.
  void set_hidden(bool hidden) override { gtk_widget_set_visible(m_area, !hidden); }

  // Each track gets a new sink, and the current picture is dropped, so the view is black until the
  // new track delivers. Passing null detaches the view.
  void set_track(std::shared_ptr<media::VideoTrack> track) override {
    if (track == m_track) {
      return;
    }
    if (m_track && m_sink) {
      m_track->remove_sink(m_sink);
    }
    m_track = std::move(track);
    m_current.reset();
    m_sink.reset();
    if (m_track) {
      m_sink = std::make_shared<LatestFrameSink>(weak_from_this());
      m_track->add_sink(m_sink);
    }
    gtk_widget_queue_draw(m_area);
  }

  void set_mirrored(bool mirrored) override {
    if (mirrored != m_mirrored) {
      m_mirrored = mirrored;
      gtk_widget_queue_draw(m_area);
    }
  }

  void set_overlay(const NativeCallCoreCameraOverlayViews& overlay) override {
    // Until the first call there is no overlay to compare with, so that call always stores and
    // redraws.
    if (!m_overlay || !(*m_overlay == overlay)) {
      m_overlay = overlay;
      gtk_widget_queue_draw(m_area);
    }
  }

  void remove_from_superview() override {
    // Makes a repeated call harmless, and covers a window that was destroyed before the view.
    if (gtk_widget_get_parent(m_area) == m_layer) {
      gtk_container_remove(GTK_CONTAINER(m_layer), m_area);
    }
  }

  // On the main thread, after a sink got a newer picture.
  void frame_arrived() {
    // The track may have been cleared between the post and this call. Reading the present sink,
    // not the one that posted, means a task left over from an earlier track can't bring its
    // picture back.
    if (m_sink) {
      m_current = m_sink->take();
      gtk_widget_queue_draw(m_area);
    }
  }

 private:
  // Fractions are kept until the view is placed.
  [[nodiscard]] int placed_x() const {
    return static_cast<int>(std::round(m_frame.x)) - m_offset_x;
  }
  [[nodiscard]] int placed_y() const {
    return static_cast<int>(std::round(m_frame.y)) - m_offset_y;
  }
  // GtkFixed gives a child the size it requests. The floor of 1 keeps a width such as 0.4, which
  // rounds to 0, from asking for an empty widget.
  void apply_size() {
    gtk_widget_set_size_request(m_area, std::max(1, static_cast<int>(std::round(m_frame.width))),
                                std::max(1, static_cast<int>(std::round(m_frame.height))));
  }

  // Returning TRUE ends the event's handling here, so it isn't passed on to parent widgets.
  static gboolean swallow(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    static_cast<GtkVideoView*>(data)->draw(cr, gtk_widget_get_allocated_width(widget),
                                           gtk_widget_get_allocated_height(widget));
    return TRUE;
  }

  void draw(cairo_t* cr, double w, double h) {
    if (m_style.cornerRadius > 0) {
      rounded_rect(cr, 0, 0, w, h, m_style.cornerRadius);
      // This clip is not undone in draw(), so the rounded corners cut the picture and the badges
      // as well as the black background.
      cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (m_current && m_current->width > 0 && m_current->height > 0) {
      draw_picture(cr, w, h, *m_current);
    }
    if (m_overlay) {
      draw_overlay(cr, h, *m_overlay);
    }
  }

  // A picture much larger than the view is reduced once per picture (area average), then
  // drawn near 1:1; cairo's own filter would redo that work on every draw.
  const media::VideoFrame& drawable(const media::VideoFrame& picture, double scale) {
    if (scale >= 0.75) {
      return picture;
    }
    const int width = std::max(1, static_cast<int>(std::round(picture.width * scale)));
    const int height = std::max(1, static_cast<int>(std::round(picture.height * scale)));
    // The test compares pointers, which is enough because m_reduced_source keeps its picture alive
    // and its address can't be reused meanwhile. A resized view changes the target size and so
    // also forces a new reduction.
    if (m_reduced_source != m_current || m_reduced.width != width || m_reduced.height != height) {
      m_reduced = media::resample(picture, width, height);
      m_reduced_source = m_current;
    }
    return m_reduced;
  }

  void draw_picture(cairo_t* cr, double w, double h, const media::VideoFrame& original) {
    const double sx0 = w / original.width;
    const double sy0 = h / original.height;
    // Fit takes the smaller ratio and leaves bars, fill the larger and crops. For a 1280 by 960
    // picture in a 320 by 180 view the ratios are 0.25 and 0.1875: fit gives 240 by 180 with 40
    // pixel bars at the sides, fill gives 320 by 240 with 30 pixels cut at top and bottom.
    const double full_scale =
        m_style.layout == LayoutMode::fit ? std::min(sx0, sy0) : std::max(sx0, sy0);
    const auto& picture = drawable(original, full_scale);
    // Cairo uses these pixels in place and does not copy them, so the picture must outlive the
    // surface. The cast is needed only for cairo's signature, as the surface is just read from.
    // RGB24 ignores the fourth byte, so alpha has no effect.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(picture.bgra.data()), CAIRO_FORMAT_RGB24, picture.width,
        picture.height, picture.stride);
    // Worked out again from the picture actually drawn, which may be the reduced one with rounded
    // sides. In the fit example above it is already 240 by 180, so the scale becomes 1.
    const double sx = w / picture.width;
    const double sy = h / picture.height;
    const double scale = m_style.layout == LayoutMode::fit ? std::min(sx, sy) : std::max(sx, sy);
    const double dw = picture.width * scale;
    const double dh = picture.height * scale;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_translate(cr, (w - dw) / 2, (h - dh) / 2);
    if (m_mirrored) {
      // Flipping about x = 0 would put the picture left of its place; moving by its drawn width
      // first maps x to dw - x, so it stays in the same rectangle.
      cairo_translate(cr, dw, 0);
      cairo_scale(cr, -1, 1);
    }
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    // Also drops the context's hold on the surface pattern, before the surface is destroyed and
    // the pixels can go away.
    cairo_restore(cr);
    cairo_surface_destroy(surface);
  }

  // Badge frames have their origin at the bottom-left corner of their container.
  static Rect from_bottom(const Rect& rect, double container_height) {
    // Cairo counts y downwards from the top. In a container 200 high, a badge at y 10 with height
    // 24 has its top edge at 200 - 10 - 24 = 166.
    return {rect.x, container_height - rect.y - rect.height, rect.width, rect.height};
  }

  static void draw_badge(cairo_t* cr, const BadgeView& badge, double h) {
    const auto r = from_bottom(badge.frame, h);
    rounded_rect(cr, r.x, r.y, r.width, r.height, badge.cornerRadius);
    set_colour(cr, badge.background);
    cairo_fill(cr);
  }

  static void draw_label(cairo_t* cr, const BadgeView& badge, const LabelView& label, double h) {
    if (label.text.empty()) {
      return;
    }
    const auto b = from_bottom(badge.frame, h);
    // The label's frame is relative to its badge, so it is flipped within the badge's height and
    // then offset by the badge's position in the view.
    const auto r = from_bottom(label.frame, badge.frame.height);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    // An absolute size is in device units rather than points, scaled by PANGO_SCALE (1024): a font
    // size of 12 is passed as 12288.
    pango_font_description_set_absolute_size(font, label.fontSize * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(label.fontWeight));
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, label.text.c_str(), -1);
    // The width is clamped because Pango reads -1 as no limit at all, which would turn off the
    // ellipsis.
    pango_layout_set_width(layout, static_cast<int>(std::max(r.width, 0.0) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout,
                               label.truncateTail ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    // Line breaks in the text are shown as characters and don't start a new paragraph.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    int text_height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &text_height);
    cairo_save(cr);
    cairo_rectangle(cr, b.x + r.x, b.y + r.y, std::max(r.width, 0.0), r.height);
    cairo_clip(cr);
    // Centres the text vertically: a 14 pixel line in a 20 pixel label starts 3 pixels down. Text
    // taller than the label gets a negative offset and is clipped equally at both ends.
    cairo_move_to(cr, b.x + r.x, b.y + r.y + (r.height - text_height) / 2);
    set_colour(cr, label.textColour);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    pango_font_description_free(font);
    g_object_unref(layout);
  }

  static void draw_icon(cairo_t* cr, const BadgeView& badge, const ImageView& icon, double h) {
    const auto b = from_bottom(badge.frame, h);
    const auto r = from_bottom(icon.frame, badge.frame.height);
    // The icon is requested at the frame's width and drawn unscaled from the frame's top-left
    // corner; the height only affects where that corner lies.
    GdkPixbuf* pixbuf = symbolic_icon(icon.iconName, static_cast<int>(r.width));
    if (pixbuf == nullptr) {
      return;  // the theme has no such icon: no image
    }
    gdk_cairo_set_source_pixbuf(cr, pixbuf, b.x + r.x, b.y + r.y);
    cairo_paint(cr);
  }

  static void draw_overlay(cairo_t* cr, double h, const NativeCallCoreCameraOverlayViews& o) {
    // The background's hidden flag governs the whole badge, contents included. Each background is
    // drawn before its label or icon, which would otherwise be covered.
    if (!o.nameBackground.hidden) {
      draw_badge(cr, o.nameBackground, h);
      draw_label(cr, o.nameBackground, o.nameLabel, h);
    }
    if (!o.recordingBackground.hidden) {
      draw_badge(cr, o.recordingBackground, h);
      draw_label(cr, o.recordingBackground, o.recordingLabel, h);
    }
    if (!o.microphoneBackground.hidden) {
      draw_badge(cr, o.microphoneBackground, h);
      draw_icon(cr, o.microphoneBackground, o.microphoneIcon, h);
    }
    if (!o.screenShareBackground.hidden) {
      draw_badge(cr, o.screenShareBackground, h);
      draw_icon(cr, o.screenShareBackground, o.screenShareIcon, h);
    }
  }

  GtkWidget* const m_layer;
  GtkWidget* m_area = nullptr;
  // The layer's position inside the overlay, read once when the view is created and not updated
  // later.
  const int m_offset_x;
  const int m_offset_y;
  const VideoViewStyle m_style;
  Rect m_frame;
  bool m_mirrored = false;
  std::optional<NativeCallCoreCameraOverlayViews> m_overlay;
  std::shared_ptr<media::VideoTrack> m_track;
  std::shared_ptr<LatestFrameSink> m_sink;
  media::VideoFramePtr m_current;
  // The picture m_reduced was made from, which tells drawable() whether the reduction can be
  // reused.
  media::VideoFramePtr m_reduced_source;
  media::VideoFrame m_reduced;
};

void LatestFrameSink::on_frame(const media::VideoFramePtr& frame) {
  {
    std::lock_guard lock(m_mutex);
    m_latest = frame;
    // A task is already waiting and will pick up the picture just stored, so no second one is
    // posted.
    if (m_pending) {
      return;
    }
    m_pending = true;
  }
  // Posted after the lock is released, since the task ends in take(), which locks the same mutex.
  // Only the weak pointer travels with it: the view is locked inside the task, so this thread
  // never holds the last reference and widgets aren't torn down here.
  mainloop::post([view = m_view] {
    if (const auto self = view.lock()) {
      self->frame_arrived();
    }
  });
}

class GtkContentView final : public ContentView {
 public:
  GtkContentView(GtkWidget* overlay, GtkWidget* layer, std::uint64_t address)
      : m_overlay(GTK_WIDGET(g_object_ref(overlay))),
        m_layer(GTK_WIDGET(g_object_ref(layer))),
        m_address(address) {}
  ~GtkContentView() override {
    g_object_unref(m_layer);
    g_object_unref(m_overlay);
  }

  [[nodiscard]] ReferenceGeometry reference() const override {
    // Searched afresh on each call, so a web view added or replaced later is picked up. Without
    // one, the overlay itself is the reference, at 0, 0 with its own size.
    GtkWidget* reference = find_web_view(m_overlay);
    if (reference == nullptr) {
      reference = m_overlay;
    }
    int x = 0;
    int y = 0;
    if (reference != m_overlay) {
      gtk_widget_translate_coordinates(reference, m_overlay, 0, 0, &x, &y);
    }
    const double width = gtk_widget_get_allocated_width(reference);
    const double height = gtk_widget_get_allocated_height(reference);
    return {{static_cast<double>(x), static_cast<double>(y), width, height}, height, true};
  }

  std::shared_ptr<VideoView> add_video_view(const Rect& frame,
                                            const VideoViewStyle& style) override {
    int x = 0;
    int y = 0;
    // Finds where the layer sits within the overlay, so the new view can convert frames from
    // overlay coordinates.
    gtk_widget_translate_coordinates(m_layer, m_overlay, 0, 0, &x, &y);
    return std::make_shared<GtkVideoView>(m_layer, x, y, frame, style);
  }

  [[nodiscard]] std::uint64_t window_address() const override { return m_address; }

 private:
  GtkWidget* const m_overlay;
  GtkWidget* const m_layer;
  const std::uint64_t m_address;
};

class GtkHostWindow final : public HostWindow {
 public:
  GtkHostWindow(GtkWindow* window, std::uint64_t address)
      : m_window(GTK_WINDOW(g_object_ref(window))), m_address(address) {}
  ~GtkHostWindow() override { g_object_unref(m_window); }

  std::shared_ptr<ContentView> content_view() override {
    // Looked up on each call, and null is returned unless the window holds an overlay that has a
    // GtkFixed layer. The objects handed out hold their own references to both widgets.
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(m_window));
    if (overlay == nullptr || !GTK_IS_OVERLAY(overlay)) {
      return nullptr;
    }
    GtkWidget* main = gtk_bin_get_child(GTK_BIN(overlay));
    GtkWidget* layer = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* it = children; it != nullptr; it = it->next) {
      auto* child = GTK_WIDGET(it->data);
      // The overlay's main child is in the list too; skipping it keeps page content that happens
      // to be a GtkFixed from being taken for the layer. The first other GtkFixed wins.
      if (child != main && GTK_IS_FIXED(child)) {
        layer = child;
        break;
      }
    }
    g_list_free(children);
    if (layer == nullptr) {
      return nullptr;
    }
    return std::make_shared<GtkContentView>(overlay, layer, m_address);
  }

  void on_destroy(std::function<void()> done) override {
    // The function is moved to the heap because the signal connection outlives this call and may
    // outlive this object. GLib deletes it through the destroy notifier when the connection goes
    // away. Each call adds another callback and replaces none.
    auto* callback = new std::function<void()>(std::move(done));
    g_signal_connect_data(
        m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
        }),
        callback,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        static_cast<GConnectFlags>(0));
  }

 private:
  GtkWindow* const m_window;
  const std::uint64_t m_address;
};

class GtkViewLayer final : public ViewLayer {
 public:
  std::shared_ptr<HostWindow> window(std::uint64_t address) override {
    // Without a display GTK was never set up, and no window can exist.
    if (address == 0 || gdk_display_get_default() == nullptr) {
      return nullptr;
    }
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* it = toplevels; it != nullptr; it = it->next) {
      // The number is only compared with the windows GTK lists, and is not used as a pointer
      // itself, so an address that matches no present toplevel gives null instead of a read
      // through it.
      if (reinterpret_cast<std::uintptr_t>(it->data) == address) {
        found = GTK_WINDOW(it->data);
        break;
      }
    }
    g_list_free(toplevels);
    if (found == nullptr) {
      return nullptr;
    }
    // The listed window is borrowed; the wrapper takes its own reference, which keeps the object's
    // memory valid even after the window is destroyed.
    return std::make_shared<GtkHostWindow>(found, address);
  }
};

}  // namespace

// Makes no GTK call, so it can run before GTK is set up or without a display; window() checks for
// one each time.
std::shared_ptr<ViewLayer> make_gtk_view_layer() {
  return std::make_shared<GtkViewLayer>();
}

}  // namespace lumo::call_core::presentation
