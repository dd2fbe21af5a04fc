// The scripts injected at document start into every web view: the IPC object, the public API
// object and the shell marker (names in framework/page-api/README.md).
#pragma once

#include <string>
#include <string_view>

namespace lumo::framework::ipc {

// Name of the script message handler (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kMessageHandler = "lumoIpc";

// The script for the top-level document: its messages carry `frame_key`, which tells the
// native side that they come from the web view's own top document.
std::string top_frame_script(std::string_view frame_key, std::string_view window_label,
                             std::string_view webview_label);
// The script for every frame (it does nothing where the top-frame script already ran).
std::string all_frames_script(std::string_view window_label, std::string_view webview_label);

// JavaScript that delivers one event to the page's listeners.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace lumo::framework::ipc
