// WebDriver sessions (WebKitWebDriver): allowed only when the process was started with
// --automation; a session drives the first window's web view.
#pragma once

#include "app_core.h"

namespace lumo::framework::gtk {

void enable_automation(AppCore& core);

}  // namespace lumo::framework::gtk
