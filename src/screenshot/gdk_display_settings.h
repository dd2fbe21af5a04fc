// The X server GDK talks to and the scale GDK applies to it (GTK main thread).
#pragma once

#include "screenshot/x11_display_source.h"

namespace lumo::screenshot {

[[nodiscard]] X11DisplaySettings gdk_display_settings();

// Returns once the X server has carried out every request GDK sent so far.
void sync_gdk_display();

}  // namespace lumo::screenshot
