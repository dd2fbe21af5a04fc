/*
 * Turns PNG bytes into pixbufs and hands GTK those that decode as one default icon list, releasing
 * its own references afterwards.
 */
#include "gtk/window_icons.h"

#include <gtk/gtk.h>

namespace lumo::framework::gtk {
namespace {

// The decoded image, or null when the bytes are no image.
GdkPixbuf* decode(std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* image = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns this pixbuf; without a reference of our own, the unref below would free it.
    image = gdk_pixbuf_loader_get_pixbuf(loader);
    if (image != nullptr)
      g_object_ref(image);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return image;
}

}  // namespace

void set_default_window_icons(const std::vector<std::span<const std::uint8_t>>& pngs) {
  GList* images = nullptr;
  for (std::span<const std::uint8_t> png : pngs) {
    if (GdkPixbuf* image = decode(png))
      images = g_list_append(images, image);
  }
  // With nothing decoded, the default icons already set stay in place.
  if (images == nullptr)
    return;
  gtk_window_set_default_icon_list(images);
  g_list_free_full(images, g_object_unref);
}

}  // namespace lumo::framework::gtk
