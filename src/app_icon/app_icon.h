// The application's icon, drawn at build time at every size the desktop asks for and compiled
// into the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo::app_icon {

struct SizedIcon {
  int size = 0;  // width and height in pixels
  std::span<const std::uint8_t> png;
};

// The icon's name in the icon theme, the one the desktop entry and the notifications give.
[[nodiscard]] std::string icon_name();

// The PNG of that size (16, 22, 24, 32, 48, 64, 128, 256, 512 or 1024); empty for another.
[[nodiscard]] std::span<const std::uint8_t> icon_png(int size);

// The sizes a window shows, smallest first (the window manager picks among them).
[[nodiscard]] std::vector<std::span<const std::uint8_t>> window_icon_pngs();

// The sizes of the icon theme (16 to 512), smallest first.
[[nodiscard]] std::vector<SizedIcon> theme_icons();

}  // namespace lumo::app_icon
