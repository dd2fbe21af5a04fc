// The benchmarks' virtual screen: 3840 × 2160, split into two 1920 × 2160 RandR monitors.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace lumo::bench {

inline constexpr int kScreenWidth = 3840;
inline constexpr int kScreenHeight = 2160;

// Two 1920 × 2160 monitors on the 3840 × 2160 screen: the left keeps the output, the right has
// none, so the server lists these two and no monitor of the whole output.
inline bool split_screen() {
  Display* x11 = XOpenDisplay(nullptr);
  if (x11 == nullptr)
    return false;
  const Window root = DefaultRootWindow(x11);
  XRRScreenResources* resources = XRRGetScreenResources(x11, root);
  const bool has_output = resources != nullptr && resources->noutput > 0;
  for (int half = 0; half < 2; ++half) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(x11, half == 0 && has_output ? 1 : 0);
    monitor->name = XInternAtom(x11, half == 0 ? "LUMO-BENCH-LEFT" : "LUMO-BENCH-RIGHT", False);
    monitor->x = half * kScreenWidth / 2;
    monitor->y = 0;
    monitor->width = kScreenWidth / 2;
    monitor->height = kScreenHeight;
    monitor->mwidth = 300;
    monitor->mheight = 340;
    monitor->primary = half == 0 ? True : False;
    if (half == 0 && has_output)
      monitor->outputs[0] = resources->outputs[0];
    XRRSetMonitor(x11, root, monitor);
    XRRFreeMonitors(monitor);
  }
  if (resources != nullptr)
    XRRFreeScreenResources(resources);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(x11, root, True, &count);
  XRRFreeMonitors(monitors);
  XCloseDisplay(x11);
  return count == 2;
}

}  // namespace lumo::bench
