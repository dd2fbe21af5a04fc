// A web view placed inside a window, above the window's own web view (mini-app views).
#pragma once

#include <string>
#include "lumo/json.h"

#include "lumo/result.h"

namespace lumo::framework {

// Position and size are logical pixels relative to the window's content area.
struct ChildWebviewConfig {
  std::string label;
  std::string url;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool focus = false;
  bool transparent = false;
  bool devtools = false;
  bool zoom_hotkeys = false;
};

// Reads the options a page sends (page-api's ChildWebviewOptions plus "label"). Unknown keys
// are ignored; a known key of the wrong type is an error.
Result<ChildWebviewConfig> child_webview_config_from_json(const lumo::Json& options);

}  // namespace lumo::framework
