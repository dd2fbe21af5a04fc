/*
 * Builds a desktop entry from the shipped template, stores it in the user's applications folder
 * and makes it GIO's default for the link schemes. install_link_handler runs the whole path: it
 * builds the text, writes it when the file on disk differs, then asks user_default_handler about
 * each scheme before it claims one. The file has to be in place before the claims, because GIO
 * finds an entry by its id among the installed ones. A failure stops the run, and what was already
 * written or claimed stays.
 */
#include "platform/desktop_entry/link_handler.h"

#include <fmt/format.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/desktop_entry/exec_line.h"

namespace lumo::platform::desktop_entry {
namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

// Frees the error it is given but clears only its own copy of the pointer, so a caller must not
// touch the error afterwards.
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

std::string content_type_of(std::string_view scheme) {
  return "x-scheme-handler/" + std::string(scheme);
}

// The file's current text, or empty when it cannot be read.
std::string current_text(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr))
    return {};
  std::string out(text, length);
  g_free(text);
  return out;
}

}  // namespace

Result<std::string> link_handler_entry_text(const LinkHandlerEntry& entry) {
  KeyFile file(g_key_file_new());
  GError* error = nullptr;
  // Without KEEP_COMMENTS the template's comments would be missing from the text produced below.
  if (!g_key_file_load_from_data(file.get(), entry.template_text.data(), entry.template_text.size(),
                                 G_KEY_FILE_KEEP_COMMENTS, &error))
    return fail(fmt::format("the desktop entry template does not parse: {}", take_error(error)));
  if (!g_key_file_has_group(file.get(), kGroup))
    return fail(std::string("the desktop entry template has no [Desktop Entry] group"));
  // %u stays outside the quotes that exec_line puts around the path, so the launcher still
  // replaces it with the link.
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        (exec_line(entry.executable) + " %u").c_str());
  std::vector<std::string> types;
  std::vector<const gchar*> pointers;
  for (const auto& scheme : entry.schemes)
    types.push_back(content_type_of(scheme));
  // Pointers are taken only once types has stopped growing: a push_back that reallocates moves the
  // strings and could leave earlier c_str() results dangling.
  for (const auto& type : types)
    pointers.push_back(type.c_str());
  g_key_file_set_string_list(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, pointers.data(),
                             pointers.size());
  gsize length = 0;
  gchar* text = g_key_file_to_data(file.get(), &length, nullptr);
  std::string out(text, length);
  g_free(text);
  return out;
}

std::string user_default_handler(const LinkHandlerEntry& entry, std::string_view content_type) {
  const auto path = (std::filesystem::path(entry.config_folder) / "mimeapps.list").string();
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
    return {};
  const std::string type(content_type);
  gchar** ids = g_key_file_get_string_list(file.get(), "Default Applications", type.c_str(),
                                           nullptr, nullptr);
  if (ids == nullptr)
    return {};
  std::string chosen;
  // The first listed entry that exists is the one the desktop uses.
  for (gchar** id = ids; *id != nullptr && chosen.empty(); ++id) {
    // An id whose application is gone gives null and is passed over: for
    // gone.desktop;other.desktop with only the second installed, the answer is other.desktop.
    if (AppInfo info(g_desktop_app_info_new(*id)); info)
      chosen = *id;
  }
  g_strfreev(ids);
  return chosen;
}

Result<LinkHandlerOutcome> install_link_handler(const LinkHandlerEntry& entry) {
  auto text = link_handler_entry_text(entry);
  if (!text)
    return fail(std::move(text.error()));
  if (g_mkdir_with_parents(entry.applications_folder.c_str(), 0755) != 0) {
    // errno is copied first, since the formatting calls that follow may change it.
    const int code = errno;
    return fail(fmt::format("Failed to create folder “{}”: {}", entry.applications_folder,
                            g_strerror(code)));
  }
  LinkHandlerOutcome outcome;
  const auto path = (std::filesystem::path(entry.applications_folder) / entry.file_name).string();
  // A missing or unreadable file reads as empty text, which never equals the built entry, so the
  // entry is written.
  if (current_text(path) != *text) {
    GError* error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), text->data(), static_cast<gssize>(text->size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error))
      return fail(take_error(error));
    outcome.entry_written = true;
  }

  for (const auto& scheme : entry.schemes) {
    const std::string type = content_type_of(scheme);
    const std::string chosen = user_default_handler(entry, type);
    if (chosen == entry.file_name) {
      outcome.claimed.push_back(scheme);
      continue;
    }
    if (!chosen.empty()) {
      outcome.left_to_user.push_back(scheme);
      continue;
    }
    // Null here means GLib does not find file_name in the folders it searches, so
    // applications_folder has to be one of those.
    AppInfo info(g_desktop_app_info_new(entry.file_name.c_str()));
    if (!info)
      return fail(fmt::format("the desktop does not find the entry {}", entry.file_name));
    GError* error = nullptr;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &error))
      return fail(fmt::format("{}: {}", type, take_error(error)));
    outcome.claimed.push_back(scheme);
  }
  return outcome;
}

}  // namespace lumo::platform::desktop_entry
