// Display tests: RandR monitors set on the test server. Include after every C++ header (Xlib's
// macros).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace lumo::screenshot::testing_support {

// Adds (or replaces) the monitor `name` spanning root columns [x, x + width), every row.
inline void set_monitor(Display* x11, Atom name, int x, int width, int height) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(x11, 0);
  monitor->name = name;
  monitor->x = x;
  monitor->y = 0;
  monitor->width = width;
  monitor->height = height;
  monitor->mwidth = 100;
  monitor->mheight = 100;
  XRRSetMonitor(x11, DefaultRootWindow(x11), monitor);
  XRRFreeMonitors(monitor);
}

}  // namespace lumo::screenshot::testing_support
