// The application's icon in the user's icon theme, where its desktop entry looks it up by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "lumo/result.h"

namespace lumo::platform::desktop_entry {

struct ThemeIconFile {
  int size = 0;  // width and height in pixels
  std::span<const std::uint8_t> png;
};

// Writes each size as `<data_home>/icons/hicolor/<size>x<size>/apps/<name>.png` (mode 0644,
// replaced atomically). A file that already holds the same bytes is left alone. Answers how
// many files were written.
[[nodiscard]] Result<int> install_theme_icon(const std::filesystem::path& data_home,
                                             std::string_view name,
                                             std::span<const ThemeIconFile> sizes);

}  // namespace lumo::platform::desktop_entry
