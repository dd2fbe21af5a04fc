// Where a web view may go. A web view whose first page is one of the application's own stays on
// the local origin: a top-level navigation elsewhere is cancelled, and an http(s) one goes to
// the desktop's opener instead. A web view created with a remote page (a mini-app) never loads
// the application's origin, in its top document or in a frame.
#pragma once

#include <string>
#include <string_view>

namespace lumo::framework {
class AppCore;
struct WebviewEntry;
}  // namespace lumo::framework

namespace lumo::framework::gtk {

enum class Navigation { Allow, OpenExternally, Refuse };

// A top-level navigation (load, link, script, history, redirect) of a web view.
Navigation top_navigation(bool local_home, std::string_view local_origin, std::string_view url);
// A navigation of a frame inside it.
Navigation frame_navigation(bool local_home, std::string_view local_origin, std::string_view url);
// A page's request for a new window (window.open, target="_blank").
Navigation new_window(bool local_home, std::string_view local_origin, std::string_view url);

// Applies the rules to one web view through its policy decisions (main thread). A top-level
// navigation away is refused when its response arrives, before anything of it commits.
void connect_navigation_policy(AppCore& core, WebviewEntry& entry);

}  // namespace lumo::framework::gtk
