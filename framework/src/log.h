// The framework's own log lines go through GLib under one domain; the application may route
// that domain into its log (g_log_set_handler).
#pragma once

#include <glib.h>

#include <string>

#include "lumo/framework/app.h"

namespace lumo::framework {

inline void log_warning(const std::string& text) {
  g_log(kLogDomain, G_LOG_LEVEL_WARNING, "%s", text.c_str());
}
inline void log_info(const std::string& text) {
  g_log(kLogDomain, G_LOG_LEVEL_INFO, "%s", text.c_str());
}

}  // namespace lumo::framework
