/*
 * Makes the running program the handler for the app's link schemes by installing an icon and a
 * desktop entry under the user's own data and config folders. The work is one task given to
 * spawn_blocking, and its failures go to the log without reaching the caller.
 */
#include "lib/link_handler.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glib.h>

#include <filesystem>
#include <vector>

#include "app_icon/app_icon.h"
#include "lib/app_lib.h"
#include "logging/logging.h"
#include "native/settings/settings_facilities.h"
#include "platform/desktop_entry/exec_line.h"
#include "platform/desktop_entry/link_handler.h"
#include "platform/desktop_entry/theme_icon.h"

namespace lumo::app_lib {

Result<void> register_link_handler(const framework::AppHandle& app) {
  // The closure holds its own schemes rather than the app reference, which may have ended by the
  // time the task runs.
  app.spawn_blocking([schemes = app.deep_link_schemes()] {
    namespace entry_lib = platform::desktop_entry;
    // The entry needs this path, so without it the task ends before anything is installed, the
    // icon included.
    auto executable = entry_lib::current_executable();
    if (!executable) {
      logging::warn(kLogTarget, "[link-handler] phase=register result=failed error={}",
                    executable.error());
      return;
    }
    // With XDG_DATA_HOME unset, GLib usually answers ~/.local/share, which makes the applications
    // folder ~/.local/share/applications.
    entry_lib::LinkHandlerEntry entry{
        .applications_folder =
            (std::filesystem::path(g_get_user_data_dir()) / "applications").string(),
        .config_folder = g_get_user_config_dir(),
        .file_name = std::string(native::settings::kDesktopEntryName) + ".desktop",
        .template_text = std::string(desktop_entry_template()),
        .executable = std::move(*executable),
        .schemes = schemes,
    };
    // The entry names the icon by name: the user's icon theme must have it.
    std::vector<entry_lib::ThemeIconFile> icons;
    for (const app_icon::SizedIcon& icon : app_icon::theme_icons())
      icons.push_back({icon.size, icon.png});
    // A failed icon is logged and registration goes on, since the entry does not depend on this
    // result. Zero files written is also a success, but leaves no log line.
    if (auto installed =
            entry_lib::install_theme_icon(g_get_user_data_dir(), app_icon::icon_name(), icons);
        !installed) {
      logging::warn(kLogTarget, "[link-handler] phase=install_icon result=failed error={}",
                    installed.error());
    } else if (*installed > 0) {
      logging::info(kLogTarget, "[link-handler] phase=install_icon result=ok written={}",
                    *installed);
    }
    auto outcome = entry_lib::install_link_handler(entry);
    if (!outcome) {
      logging::warn(kLogTarget, "[link-handler] phase=register result=failed error={}",
                    outcome.error());
      return;
    }
    logging::info(kLogTarget,
                  "[link-handler] phase=register result=ok entry={} written={} claimed={} "
                  "left_to_user={}",
                  entry.file_name, outcome->entry_written, fmt::join(outcome->claimed, ","),
                  fmt::join(outcome->left_to_user, ","));
  });
  // Success means only that the task was handed over, not that the entry exists.
  return {};
}

}  // namespace lumo::app_lib
