#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lumo::framework::gtk {

// Makes the application's icon the icon of every window it opens from now on (the window
// manager's _NET_WM_ICON, the task switcher, the taskbar). Each entry is one size as PNG bytes;
// entries that do not decode are skipped. Main thread, before the first window exists.
void set_default_window_icons(const std::vector<std::span<const std::uint8_t>>& pngs);

}  // namespace lumo::framework::gtk
