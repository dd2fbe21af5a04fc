/*
 * Gathers the command lists of the modules into one table, a module at a time in the order written
 * below, and stops at the first list the table does not accept.
 */
#include "lib/app_commands.h"

#include "db/db_commands.h"
#include "desktop_update/update_commands.h"
#include "device/device_info.h"
#include "downloads/downloads_commands.h"
#include "http/http_commands.h"
#include "logging/log_commands.h"
#include "media_file/media_file.h"
#include "native/call/call_commands.h"
#include "native/settings/settings_commands.h"
#include "native/window/window_commands.h"
#include "opener/opener_commands.h"
#include "screenshot/screenshot_commands.h"
#include "screenshot_overlay/overlay_command.h"
#include "secrets/secrets_commands.h"
#include "share/share_text.h"

namespace lumo::app_lib {

Result<void> register_app_commands(lib::CommandTable& table) {
  // The unary plus turns each captureless lambda into a plain function pointer, giving the braced
  // list the single element type the loop needs. A new entry must therefore return the same type
  // as the others. A module's list is built only when its turn comes.
  for (auto* commands :
       {+[] { return logging::logging_commands(); }, +[] { return device::device_commands(); },
        +[] { return db::db_commands(); }, +[] { return http::http_commands(); },
        +[] { return downloads::downloads_commands(); },
        +[] { return desktop_update::update_commands(); },
        +[] { return opener::opener_commands(); },
        +[] { return screenshot::screenshot_commands(); },
        +[] { return screenshot_overlay::overlay_commands(); },
        +[] { return media_file::media_file_commands(); }, +[] { return share::share_commands(); },
        +[] { return secrets::secrets_commands(); },
        +[] { return native::window::window_commands(); },
        +[] { return native::settings::settings_commands(); },
        +[] { return native::call::call_commands(); }}) {
    // The table's error is passed on as it is. Lists added earlier are not taken out again, so
    // after a failure the table may be partly filled.
    if (auto added = table.add_all(commands()); !added)
      return added;
  }
  return {};
}

}  // namespace lumo::app_lib
