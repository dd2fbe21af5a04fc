#include "screenshot/gdk_display_settings.h"

#include <gtk/gtk.h>

namespace lumo::screenshot {

X11DisplaySettings gdk_display_settings() {
  X11DisplaySettings settings;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return settings;
  if (const char* name = gdk_display_get_name(display))
    settings.display_name = name;
  // GDK on X11 scales every monitor alike (GDK_SCALE or the Xft settings).
  if (GdkWindow* root = gdk_get_default_root_window())
    settings.scale_factor = gdk_window_get_scale_factor(root);
  return settings;
}

void sync_gdk_display() {
  if (GdkDisplay* display = gdk_display_get_default())
    gdk_display_sync(display);
}

}  // namespace lumo::screenshot
