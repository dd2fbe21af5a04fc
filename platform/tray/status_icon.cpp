// The XEmbed system tray: a GtkStatusIcon with the menu as a GtkMenu. GtkStatusIcon is
// deprecated in GTK 3 but is still the way into XEmbed trays, which have no D-Bus protocol.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/tray/tray_internal.h"

namespace lumo::platform::tray {
namespace {

// Shows a tray icon with a popup menu through GTK, and tells whether an XEmbed tray is running.
// create() builds a hidden icon, connects its signals and fills the menu; the icon appears once
// set_visible(true) is called. A click on the icon goes to on_activate, a menu choice to on_item
// with the row's id. The pixmaps and the slot size last reported by the tray are both kept, and a
// change to either chooses the picture again.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Straight ARGB to straight RGBA, as GdkPixbuf holds it.
GdkPixbuf* pixbuf_of(const IconPixmap& pixmap) {
  GByteArray* rgba = g_byte_array_sized_new(static_cast<guint>(pixmap.argb.size()));
  // Alpha moves from first to last: {255, 10, 20, 30} becomes {10, 20, 30, 255}. The bound on i +
  // 3 leaves out an incomplete pixel at the end.
  for (std::size_t i = 0; i + 3 < pixmap.argb.size(); i += 4) {
    const guint8 pixel[4] = {pixmap.argb[i + 1], pixmap.argb[i + 2], pixmap.argb[i + 3],
                             pixmap.argb[i]};
    g_byte_array_append(rgba, pixel, 4);
  }
  // The array becomes the GBytes and must not be used afterwards. The pixbuf holds its own
  // reference to the bytes, so dropping ours below is fine; the caller owns the returned pixbuf.
  GBytes* bytes = g_byte_array_free_to_bytes(rgba);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, pixmap.width,
                                                pixmap.height, pixmap.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// The signal handlers hold this object's address, so it can be neither copied nor moved.
class GtkTrayStatusIcon final : public StatusIcon {
 public:
  GtkTrayStatusIcon(const std::string& title, OnItem on_item, std::function<void()> on_activate)
      : m_on_item(std::move(on_item)),
        m_on_activate(std::move(on_activate)),
        m_icon(gtk_status_icon_new()),
        m_menu(GTK_MENU(g_object_ref_sink(gtk_menu_new()))) {
    // Named apart from the windows: tools that look windows up by title must not find the icon.
    gtk_status_icon_set_title(m_icon, (title + " tray").c_str());
    // A new GtkStatusIcon is visible by default; it is hidden here until set_visible() asks for
    // it.
    gtk_status_icon_set_visible(m_icon, FALSE);
    m_handlers[0] =
        g_signal_connect(m_icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                           auto* self = static_cast<GtkTrayStatusIcon*>(data);
                           if (self->m_on_activate)
                             self->m_on_activate();
                         }),
                         this);
    m_handlers[1] = g_signal_connect(m_icon, "popup-menu",
                                     G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                                       auto* self = static_cast<GtkTrayStatusIcon*>(data);
                                       // add() leaves the items unshown, so they are shown here
                                       // before the menu opens. With a null event GTK uses the
                                       // event being handled to place the menu.
                                       gtk_widget_show_all(GTK_WIDGET(self->m_menu));
                                       gtk_menu_popup_at_pointer(self->m_menu, nullptr);
                                     }),
                                     this);
    m_handlers[2] =
        g_signal_connect(m_icon, "size-changed",
                         G_CALLBACK(+[](GtkStatusIcon*, gint size, gpointer data) -> gboolean {
                           auto* self = static_cast<GtkTrayStatusIcon*>(data);
                           self->m_size = size;
                           self->apply_icon();
                           // TRUE tells GTK that the icon was already updated for this size, so
                           // GTK does not scale the old one itself.
                           return TRUE;
                         }),
                         this);
  }

  ~GtkTrayStatusIcon() override {
    // The handlers are disconnected before anything else, so hiding and releasing the icon cannot
    // call back into a half-destroyed object. The menu is destroyed explicitly because dropping a
    // reference alone does not take a widget apart; our reference from the constructor goes last.
    for (gulong handler : m_handlers)
      g_signal_handler_disconnect(m_icon, handler);
    gtk_status_icon_set_visible(m_icon, FALSE);
    g_object_unref(m_icon);
    gtk_widget_destroy(GTK_WIDGET(m_menu));
    g_object_unref(m_menu);
  }

  GtkTrayStatusIcon(const GtkTrayStatusIcon&) = delete;
  GtkTrayStatusIcon& operator=(const GtkTrayStatusIcon&) = delete;

  void add(const MenuRow& row) {
    GtkWidget* item = row.separator ? gtk_separator_menu_item_new()
                                    : gtk_menu_item_new_with_label(row.label.c_str());
    if (!row.separator) {
      gtk_widget_set_sensitive(item, row.enabled);
      m_items.emplace_back(row.id, GTK_MENU_ITEM(item));
      // The Binding belongs to the signal connection: GLib calls the deleter when the closure goes
      // away, so the destructor has no list of bindings to free.
      g_signal_connect_data(
          item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            auto* bound = static_cast<Binding*>(data);
            if (bound->self->m_on_item)
              bound->self->m_on_item(bound->id);
          }),
          new Binding{this, row.id},
          +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
  }

  void set_visible(bool visible) override { gtk_status_icon_set_visible(m_icon, visible); }

  void set_tooltip(const std::string& tooltip) override {
    gtk_status_icon_set_tooltip_text(m_icon, tooltip.c_str());
  }

  void set_icon(const std::vector<IconPixmap>& icon) override {
    m_pixmaps = icon;
    apply_icon();
  }

  // Sets the label of every item with this id; an unknown id is ignored silently.
  void set_label(std::string_view id, const std::string& label) override {
    for (auto& [item_id, item] : m_items) {
      if (item_id == id)
        gtk_menu_item_set_label(item, label.c_str());
    }
  }

 private:
  struct Binding {
    GtkTrayStatusIcon* self;
    std::string id;
  };

  // The smallest pixmap that fills the tray's slot, else the largest there is.
  void apply_icon() {
    if (m_pixmaps.empty())
      return;
    const IconPixmap* chosen = &m_pixmaps.back();
    // The first match is the smallest only if the pixmaps are in ascending order of width. With
    // widths 16, 32 and 64, a slot of 22 takes 32, and a slot of 100 finds no match and keeps 64.
    for (const IconPixmap& pixmap : m_pixmaps) {
      if (pixmap.width >= m_size) {
        chosen = &pixmap;
        break;
      }
    }
    GdkPixbuf* pixbuf = pixbuf_of(*chosen);
    gtk_status_icon_set_from_pixbuf(m_icon, pixbuf);
    g_object_unref(pixbuf);
  }

  OnItem m_on_item;
  std::function<void()> m_on_activate;
  GtkStatusIcon* m_icon;
  GtkMenu* m_menu;
  gulong m_handlers[3] = {};
  std::vector<std::pair<std::string, GtkMenuItem*>> m_items;
  std::vector<IconPixmap> m_pixmaps;
  // Stands in until the first size-changed signal reports the real slot size.
  gint m_size = 22;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

std::unique_ptr<StatusIcon> StatusIcon::create(const std::string& title,
                                               const std::vector<MenuRow>& rows, OnItem on_item,
                                               std::function<void()> on_activate) {
  // Without a display GTK cannot create the icon or the menu, so the caller gets null instead of
  // an object.
  if (gdk_display_get_default() == nullptr)
    return nullptr;
  auto icon =
      std::make_unique<GtkTrayStatusIcon>(title, std::move(on_item), std::move(on_activate));
  for (const MenuRow& row : rows)
    icon->add(row);
  return icon;
}

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
    return false;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const int screen = DefaultScreen(xdisplay);
  // A tray claims the selection named after its screen, _NET_SYSTEM_TRAY_S0 for screen 0. The
  // answer holds for the moment of the call only, as a tray can start or quit later.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  const Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace lumo::platform::tray
