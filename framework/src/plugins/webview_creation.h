// Creating windows and child web views from a page's options (window and webview plugins).
#pragma once

#include "lumo/framework/invoke.h"

namespace lumo::framework::plugins {

// {"options": {label, url, title, width, ...}} → a new web-view window.
void create_webview_window(const InvokeRequest& request, const Resolver& resolver);

}  // namespace lumo::framework::plugins
