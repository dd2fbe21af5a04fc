// The desktop's handler of the application's link schemes: a desktop entry in the user's
// applications folder that starts the running executable with the link (`%u`), and GIO's
// default application for each `x-scheme-handler/<scheme>`, unless the user chose another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::platform::desktop_entry {

struct LinkHandlerEntry {
  std::string applications_folder;   // normally $XDG_DATA_HOME/applications
  std::string config_folder;         // normally $XDG_CONFIG_HOME, home of the user's mimeapps.list
  std::string file_name;             // "<id>.desktop", also the entry's desktop id
  std::string template_text;         // the entry as the application ships it
  std::string executable;            // absolute path of the running executable
  std::vector<std::string> schemes;  // lower-case scheme names
};

struct LinkHandlerOutcome {
  bool entry_written = false;             // false when the file already held this entry
  std::vector<std::string> claimed;       // schemes now handled by the entry
  std::vector<std::string> left_to_user;  // schemes the user gave another handler
};

// The template with Exec set to start `executable` with the link and MimeType listing the
// schemes. Fails when the template is not a desktop entry.
[[nodiscard]] Result<std::string> link_handler_entry_text(const LinkHandlerEntry& entry);

// The desktop id that the user's mimeapps.list names as default for `content_type` and that
// exists; empty when the user made no such choice.
[[nodiscard]] std::string user_default_handler(const LinkHandlerEntry& entry,
                                               std::string_view content_type);

// Writes or refreshes the entry (mode 0644, replaced atomically, left alone when unchanged),
// then makes it the default handler of every scheme that the user has not given to another
// application.
[[nodiscard]] Result<LinkHandlerOutcome> install_link_handler(const LinkHandlerEntry& entry);

}  // namespace lumo::platform::desktop_entry
