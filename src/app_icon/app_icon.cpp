#include "app_icon/app_icon.h"

#include "app_icon/app_icon_sizes.h"

namespace lumo::app_icon {
namespace {

// The icon theme's sizes stop at 512; the 1024 px drawing serves the tray's badge only.
constexpr int kLargestThemeSize = 512;
// Larger window icons only make every window's _NET_WM_ICON property heavier.
constexpr int kLargestWindowSize = 256;

}  // namespace

std::string icon_name() {
  return kCompiledIconName;
}

std::span<const std::uint8_t> icon_png(int size) {
  for (const CompiledIcon& icon : kCompiledIcons) {
    if (icon.size == size)
      return icon.png();
  }
  return {};
}

std::vector<std::span<const std::uint8_t>> window_icon_pngs() {
  std::vector<std::span<const std::uint8_t>> pngs;
  for (const CompiledIcon& icon : kCompiledIcons) {
    if (icon.size <= kLargestWindowSize)
      pngs.push_back(icon.png());
  }
  return pngs;
}

std::vector<SizedIcon> theme_icons() {
  std::vector<SizedIcon> icons;
  for (const CompiledIcon& icon : kCompiledIcons) {
    if (icon.size <= kLargestThemeSize)
      icons.push_back({icon.size, icon.png()});
  }
  return icons;
}

}  // namespace lumo::app_icon
