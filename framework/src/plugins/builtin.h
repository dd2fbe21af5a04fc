// The plugins every application has: event, window, webview and app.
#pragma once

#include <memory>

#include "lumo/framework/plugin.h"

namespace lumo::framework::plugins {

std::unique_ptr<Plugin> event_plugin();
std::unique_ptr<Plugin> window_plugin();
std::unique_ptr<Plugin> webview_plugin();
std::unique_ptr<Plugin> app_plugin();

}  // namespace lumo::framework::plugins
