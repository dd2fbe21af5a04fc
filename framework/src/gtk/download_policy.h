// Where a page's download goes. Nothing a page starts (a link with `download`, an answer marked
// as an attachment, in any frame) is written on its own: a download of a window's web view is
// saved only where the user chooses in a save dialog, one of a child web view is refused.
#pragma once

#include <string>
#include <string_view>

namespace lumo::framework {
class AppCore;
}  // namespace lumo::framework

namespace lumo::framework::gtk {

enum class DownloadRoute { AskUser, Refuse };

// The route of a download started by a known web view (`known`), a child one or not.
[[nodiscard]] DownloadRoute download_route(bool known, bool is_child);

// The name the save dialog offers: the last part of the page's suggestion, without control
// characters and direction overrides, "download" when nothing usable is left.
[[nodiscard]] std::string offered_download_name(std::string_view suggested);

// Routes every download of the application's web context (main thread).
void connect_download_policy(AppCore& core);

}  // namespace lumo::framework::gtk
