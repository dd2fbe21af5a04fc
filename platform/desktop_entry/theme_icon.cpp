/*
 * Puts the application's icon files into the user's hicolor theme, one folder per size, and
 * rewrites only those whose bytes differ. The first failure ends the run: sizes already written
 * stay, and a later call skips them because holds finds them equal.
 */
#include "platform/desktop_entry/theme_icon.h"

#include <fmt/format.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <system_error>

namespace lumo::platform::desktop_entry {
namespace {

bool holds(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  gchar* current = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &current, &length, nullptr))
    return false;
  // Lengths are compared first, so std::equal never reads past the end of the loaded file.
  const bool same = length == bytes.size() &&
                    std::equal(bytes.begin(), bytes.end(), reinterpret_cast<guint8*>(current));
  g_free(current);
  return same;
}

}  // namespace

Result<int> install_theme_icon(const std::filesystem::path& data_home, std::string_view name,
                               std::span<const ThemeIconFile> sizes) {
  int written = 0;
  for (const ThemeIconFile& icon : sizes) {
    // Size 48 and name app give icons/hicolor/48x48/apps/app.png under data_home.
    const std::filesystem::path folder =
        data_home / "icons" / "hicolor" / fmt::format("{0}x{0}", icon.size) / "apps";
    const std::filesystem::path path = folder / fmt::format("{}.png", name);
    if (holds(path, icon.png))
      continue;
    std::error_code created;
    // A folder that already exists is no error here; created is set only when one cannot be made.
    std::filesystem::create_directories(folder, created);
    if (created)
      return fail(fmt::format("{}: {}", folder.string(), created.message()));
    GError* error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(icon.png.data()),
                                  static_cast<gssize>(icon.png.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
      std::string text = fmt::format("{}: {}", path.string(), error->message);
      g_clear_error(&error);
      return fail(std::move(text));
    }
    ++written;
  }
  return written;
}

}  // namespace lumo::platform::desktop_entry
