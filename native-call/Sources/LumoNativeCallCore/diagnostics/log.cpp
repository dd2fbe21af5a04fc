/*
 * Passes diagnostic lines to GLib, copying each view first because "%s" needs a terminated string.
 * The line is never the format itself, so a percent sign in it stays plain text.
 */
#include "diagnostics/log.h"

#include <glib.h>

#include <string>

namespace lumo::call_core::diagnostics {

void log_info(std::string_view line) {
  const std::string text(line);
  g_log(kLogDomain, G_LOG_LEVEL_INFO, "%s", text.c_str());
}

void log_warn(std::string_view line) {
  const std::string text(line);
  // Warnings use the message level, which GLib prints by default, while info lines are hidden
  // unless enabled.
  g_log(kLogDomain, G_LOG_LEVEL_MESSAGE, "%s", text.c_str());
}

}  // namespace lumo::call_core::diagnostics
