// Who sent a command, worked out from the web view the message arrived on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lumo/framework/app_handle.h"

namespace lumo::framework::ipc {

// The origin ("scheme://host[:port]") of an absolute URL, lower-cased scheme and host; empty
// when the text is not an absolute hierarchical URL.
std::string url_origin(std::string_view url);

// What the native side knows of one web view when a message arrives.
struct WebviewStanding {
  std::string window_label;
  std::string webview_label;
  // The key injected into the top-level document only.
  std::string frame_key;
  // The URL of the document that last committed in the top frame, and the current URL (which
  // moves ahead during a navigation and with same-document changes).
  std::string committed_url;
  std::string current_url;
  // Origin of the first document the web view committed (empty before any).
  std::string first_origin;
  // Origin of the application's own pages ("app://localhost", or the dev server's origin).
  std::string local_origin;
};

// The caller of one message. `message_key` is what the message carried (absent in frames).
// Only a message with the top document's key, while that document is one of the
// application's own pages, counts as the local page; only such a message can be on the first
// origin, when the committed document has the origin the web view first committed.
Caller caller_for(const WebviewStanding& standing, const std::optional<std::string>& message_key);

// Compares without an early exit, so timing does not tell how much of a key matched.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace lumo::framework::ipc
