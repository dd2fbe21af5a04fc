// Creating web views: a content manager of their own with the injected scripts and the IPC
// channel, on the application's shared web context.
#pragma once

#include <string>
#include <string_view>

#include "app_core.h"
#include "lumo/result.h"

namespace lumo::framework::gtk {

// Development builds only (the LUMO_DEVTOOLS build setting) have developer tools.
#ifndef LUMO_DEVTOOLS
#define LUMO_DEVTOOLS 0
#endif
inline constexpr bool kDevtoolsBuild = LUMO_DEVTOOLS != 0;
inline constexpr std::string_view kNoDevtools =
    "developer tools are only available in development builds";

struct WebviewOptions {
  std::string label;
  std::string window_label;
  bool is_child = false;
  bool devtools = false;
  bool transparent = false;
  // Ctrl with +, - and 0 zoom the page in, out and back.
  bool zoom_hotkeys = false;
  // Files dropped on the web view reach the page.
  bool drag_drop = true;
  // Storage, cookies and caches of this web view live in memory only and end with it.
  bool incognito = false;
  // Media may start with sound without a user gesture (the website policy's autoplay).
  bool autoplay = false;
  bool controlled_by_automation = false;
};

// Web view labels (and window labels): letters, digits, '-', '/', ':' and '_'.
bool valid_label(std::string_view label);

// Creates the web view and files it under its label; the caller packs entry->view into a
// container and then calls load_url().
Result<WebviewEntry*> create_webview(AppCore& core, const WebviewOptions& options);
void load_url(AppCore& core, WebviewEntry& entry, const std::string& url);

// Drops the record of a web view whose widget went away.
void forget_webview(AppCore& core, const std::string& label);

}  // namespace lumo::framework::gtk
