/*
 * Answers WebKit's capture requests for a web view. The signal handler gathers the facts (which
 * entry, which page, which devices), user_media_grant decides on them without touching GTK, and
 * the handler logs and applies the answer.
 */
#include "gtk/media_permission.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "app_core.h"
#include "ipc/caller.h"
#include "log.h"

namespace lumo::framework::gtk {
namespace {

// Holds the label instead of the entry, which may be gone when a request arrives.
struct PermissionLink {
  std::weak_ptr<AppCore> core;
  std::string label;
};

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  // FALSE passes other kinds of request on to WebKit's default handler.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
    return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  auto* link = static_cast<PermissionLink*>(data);
  auto core = link->core.lock();
  WebviewEntry* entry = core ? core->find_webview(link->label) : nullptr;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string page = uri ? uri : "";
  const MediaRequest asked{
      .audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE,
      .video = webkit_user_media_permission_is_for_video_device(media) != FALSE,
      .display = webkit_user_media_permission_is_for_display_device(media) != FALSE,
  };
  // The pointer check refuses a view whose label now belongs to another one.
  const bool known = entry != nullptr && entry->view == view;
  const MediaGrant grant =
      known ? user_media_grant(entry->local_home, entry->is_child, core->local_origin, page, asked)
            : MediaGrant::Refuse;
  log_info(
      fmt::format("[media] event=capture_request webview={} origin={} audio={} video={} "
                  "display={} granted={}",
                  link->label, ipc::url_origin(page).empty() ? "-" : ipc::url_origin(page),
                  asked.audio, asked.video, asked.display, grant == MediaGrant::Allow));
  if (grant == MediaGrant::Allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void delete_permission_link(gpointer data, GClosure*) {
  delete static_cast<PermissionLink*>(data);
}

}  // namespace

MediaGrant user_media_grant(bool local_home, bool is_child, std::string_view local_origin,
                            std::string_view page_url, MediaRequest request) {
  // An empty local origin must stop here: the comparison below would otherwise accept a page whose
  // origin is empty too.
  if (!local_home || is_child || local_origin.empty())
    return MediaGrant::Refuse;
  // The request gets one answer for all its devices, so microphone plus camera is refused as a
  // whole, not reduced to the microphone.
  if (!request.audio || request.video || request.display)
    return MediaGrant::Refuse;
  // Goes by the page shown now: a local view that has navigated to another origin loses the grant.
  return ipc::url_origin(page_url) == local_origin ? MediaGrant::Allow : MediaGrant::Refuse;
}

void connect_media_permission(AppCore& core, WebviewEntry& entry) {
  g_signal_connect_data(entry.view, "permission-request", G_CALLBACK(on_permission_request),
                        new PermissionLink{core.weak_from_this(), entry.label},
                        delete_permission_link, GConnectFlags{});
}

}  // namespace lumo::framework::gtk
