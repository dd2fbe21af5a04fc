/*
 * Turns a path or link into a URI and passes it to a launcher, and starts the desktop's privacy
 * settings. The launcher, program finder and spawner are parameters; the functions at the end
 * supply them from GLib, GIO and lumo::spawn. Errors come back as text, which the two opening
 * operations prefix with kOpenFailed.
 */
#include "opener/opener.h"

#include <gio/gio.h>
#include <glib.h>

#include <memory>

#include "lumo/spawn.h"

namespace lumo::opener {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFree>;

constexpr std::string_view kOpenFailed = "打开路径失败: ";

}  // namespace

Result<std::string> open_target_uri(std::string_view path) {
  const std::string text(path);
  if (text.empty())
    return fail(std::string("路径为空"));
  if (text.front() != '/') {
    GText scheme(g_uri_parse_scheme(text.c_str()));
    if (scheme)
      return text;
  }
  GText absolute(g_canonicalize_filename(text.c_str(), nullptr));
  GError* raw = nullptr;
  GText uri(g_filename_to_uri(absolute.get(), nullptr, &raw));
  ErrorPtr error(raw);
  if (!uri)
    return fail(std::string(error ? error->message : "invalid path"));
  return std::string(uri.get());
}

Result<void> open_path(const std::string& path, const UriLauncher& launch) {
  auto uri = open_target_uri(path);
  if (!uri)
    return fail(std::string(kOpenFailed) + uri.error());
  if (auto launched = launch(*uri); !launched)
    return fail(std::string(kOpenFailed) + launched.error());
  return {};
}

Result<void> open_screen_recording_settings(const ProgramFinder& find,
                                            const ProgramSpawner& spawn) {
  if (auto control_center = find("gnome-control-center")) {
    if (auto started = spawn({*control_center, "privacy"}); !started)
      return fail(std::string(kOpenFailed) + started.error());
    return {};
  }
  return fail(std::string(kOpenFailed) +
              "此桌面没有已知的屏幕录制隐私设置（未找到 gnome-control-center）");
}

Result<void> launch_default_for_uri(const std::string& uri) {
  GError* raw = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
  // Taking ownership straight after the call frees the GError on either return.
  ErrorPtr error(raw);
  if (!launched)
    return fail(std::string(error ? error->message : "no application could open it"));
  return {};
}

std::optional<std::string> find_program(const std::string& program) {
  GText found(g_find_program_in_path(program.c_str()));
  if (!found)
    return std::nullopt;
  // The result is copied because GText frees GLib's string when the function ends.
  return std::string(found.get());
}

Result<void> spawn_program(const std::vector<std::string>& argv) {
  if (auto started = spawn::start_detached(argv); !started)
    return fail(std::move(started.error()));
  return {};
}

}  // namespace lumo::opener
