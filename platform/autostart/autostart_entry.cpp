/*
 * Reads, writes and removes the desktop entry file that starts a program at login. The file is the
 * only state: is_enabled, enable and disable each build its path from the given entry and work on
 * the disk directly, so they can be called in any order. GLib errors and errno values become the
 * failure texts of the results.
 */
#include "platform/autostart/autostart_entry.h"

#include "platform/desktop_entry/exec_line.h"

#include <fmt/format.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <filesystem>

namespace lumo::platform::autostart {
namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

std::string entry_path(const AutostartEntry& entry) {
  return (std::filesystem::path(entry.folder) / entry.file_name).string();
}

// Takes ownership of the error: the message is copied before the error is freed, and the caller's
// pointer must not be used afterwards.
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// A boolean key that is present and reads as `value`.
bool has_boolean(GKeyFile* file, const char* key, bool value) {
  // The getter returns FALSE both for a stored false and for a failed read; only the error tells
  // them apart. A missing or malformed key thus matches neither value.
  GError* error = nullptr;
  const gboolean read = g_key_file_get_boolean(file, kGroup, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return static_cast<bool>(read) == value;
}

}  // namespace

std::string user_autostart_folder() {
  return (std::filesystem::path(g_get_user_config_dir()) / "autostart").string();
}

Result<bool> is_enabled(const AutostartEntry& entry) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  const std::string path = entry_path(entry);
  const bool loaded = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error);
  if (!loaded) {
    g_key_file_free(file);
    // A missing file or folder, or contents that do not parse, mean "not enabled". Other errors,
    // such as denied access, are reported, since the state is then unknown.
    const bool absent = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT) ||
                        g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOTDIR);
    if (absent || error->domain == G_KEY_FILE_ERROR) {
      g_error_free(error);
      return false;
    }
    return fail(take_error(error));
  }
  // Absent keys leave the entry on: a file with just Type, Name and Exec counts as enabled.
  // Without the desktop entry group it is off.
  const bool enabled = g_key_file_has_group(file, kGroup) && !has_boolean(file, "Hidden", true) &&
                       !has_boolean(file, "X-GNOME-Autostart-enabled", false);
  g_key_file_free(file);
  return enabled;
}

Result<void> enable(const AutostartEntry& entry) {
  if (g_mkdir_with_parents(entry.folder.c_str(), 0755) != 0) {
    // Saved at once, because the calls that build the message may change errno.
    const int code = errno;
    return fail(fmt::format("Failed to create folder “{}”: {}", entry.folder, g_strerror(code)));
  }
  // Starts empty instead of loading the old file, so an earlier Hidden=true does not survive.
  GKeyFile* file = g_key_file_new();
  g_key_file_set_string(file, kGroup, "Type", "Application");
  g_key_file_set_string(file, kGroup, "Name", entry.name.c_str());
  // Two layers of escaping: exec_line turns $ into \$, and the key file setter then doubles that
  // backslash for storage. Escaping by hand here would add a third.
  g_key_file_set_string(file, kGroup, "Exec", desktop_entry::exec_line(entry.executable).c_str());
  g_key_file_set_boolean(file, kGroup, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  gchar* text = g_key_file_to_data(file, &length, nullptr);
  g_key_file_free(file);
  GError* error = nullptr;
  const std::string path = entry_path(entry);
  // A crash leaves either the old or the new contents; the flags ask for this only where a
  // non-empty file already exists.
  const bool written = g_file_set_contents_full(
      path.c_str(), text, static_cast<gssize>(length),
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                         G_FILE_SET_CONTENTS_ONLY_EXISTING),
      0644, &error);
  g_free(text);
  if (!written)
    return fail(take_error(error));
  return {};
}

Result<void> disable(const AutostartEntry& entry) {
  const std::string path = entry_path(entry);
  if (g_unlink(path.c_str()) != 0) {
    const int code = errno;
    // The file or its folder is already gone, which is the wanted end state, so repeated calls
    // succeed.
    if (code == ENOENT || code == ENOTDIR)
      return {};
    return fail(fmt::format("Failed to remove file “{}”: {}", path, g_strerror(code)));
  }
  return {};
}

}  // namespace lumo::platform::autostart
