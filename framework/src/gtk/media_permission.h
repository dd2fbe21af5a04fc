// Which web views may open the microphone. Only the application's own page, in a top-level web
// view, is granted a microphone; cameras, screen capture, child web views and remote pages are
// refused.
#pragma once

#include <string_view>

namespace lumo::framework {
class AppCore;
struct WebviewEntry;
}  // namespace lumo::framework

namespace lumo::framework::gtk {

enum class MediaGrant { Allow, Refuse };

struct MediaRequest {
  bool audio = false;
  bool video = false;
  bool display = false;
};

// The answer for a capture request of a web view showing `page_url`.
MediaGrant user_media_grant(bool local_home, bool is_child, std::string_view local_origin,
                            std::string_view page_url, MediaRequest request);

// Answers the web view's capture requests by the rule above (main thread); other permission
// requests keep WebKit's own handling.
void connect_media_permission(AppCore& core, WebviewEntry& entry);

}  // namespace lumo::framework::gtk
