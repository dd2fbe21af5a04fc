/*
 * Three rule functions decide whether a URL may load, goes to the desktop's opener or is dropped,
 * and WebKit's decide-policy signal is wired to them. The signal handler finds the web view's
 * entry by label, picks the rule by decision type and hands the verdict to act(), which launches
 * or logs; the handler itself then tells WebKit to ignore the load. The rules depend on the
 * entry's local_home, so that flag has to be settled before the first load.
 */
#include "gtk/navigation_policy.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include "app_core.h"
#include "gtk/asset_scheme.h"
#include "ipc/caller.h"
#include "log.h"

namespace lumo::framework::gtk {
namespace {

bool is_web_url(std::string_view url) {
  const std::string origin = ipc::url_origin(url);
  return origin.starts_with("http://") || origin.starts_with("https://");
}

// The application's own pages: the local origin, and the asset scheme whatever its host.
bool is_application_url(std::string_view local_origin, std::string_view url) {
  const std::string origin = ipc::url_origin(url);
  if (!origin.empty() && origin == local_origin)
    return true;
  // Only the URL's characters are lowered below, so kAssetScheme itself must be lower case. The
  // colon takes part in the comparison, which keeps a longer scheme beginning with the same
  // letters from matching.
  const std::string scheme = std::string(kAssetScheme) + ":";
  if (url.size() < scheme.size())
    return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (g_ascii_tolower(url[i]) != scheme[i])
      return false;
  }
  return true;
}

void open_externally(const std::string& url) {
  log_info(fmt::format("[navigation] event=open_externally url={}", ipc::url_origin(url)));
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // The callback owns this copy of the URL and frees it whether the launch worked or not;
        // the caller's string may be gone by then.
        std::unique_ptr<std::string> url(static_cast<std::string*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          log_warning(fmt::format("[navigation] event=open_externally_failed url={} error={}",
                                  ipc::url_origin(*url), error ? error->message : "unknown"));
          g_clear_error(&error);
        }
      },
      new std::string(url));
}

void refused(const WebviewEntry& entry, std::string_view what, std::string_view url) {
  log_warning(fmt::format("[navigation] event=refused kind={} webview={} origin={}", what,
                          entry.label, ipc::url_origin(url).empty() ? "-" : ipc::url_origin(url)));
}

void act(const WebviewEntry& entry, Navigation verdict, std::string_view what,
         const std::string& url) {
  if (verdict == Navigation::OpenExternally) {
    open_externally(url);
  } else if (verdict == Navigation::Refuse) {
    refused(entry, what, url);
  }
}

struct PolicyLink {
  std::weak_ptr<AppCore> core;
  std::string label;
};

// TRUE tells WebKit that the decision was made here; FALSE leaves it to WebKit's default handling.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* link = static_cast<PolicyLink*>(data);
  auto core = link->core.lock();
  WebviewEntry* entry = core ? core->find_webview(link->label) : nullptr;
  // A label can be used again by a later web view, so the pointer is compared too: a late signal
  // of the old view must not be judged by the new entry.
  if (entry == nullptr || entry->view != view)
    return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The one place WebKit tells the top document's load from a frame's: its main resource
    // arrives (after any redirects), before anything of it commits.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
      return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const std::string url = uri ? uri : "";
    const Navigation verdict = top_navigation(entry->local_home, core->local_origin, url);
    if (verdict == Navigation::Allow)
      return FALSE;
    act(*entry, verdict, "top_navigation", url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // new_window() never answers Allow, so the request is ignored whatever the verdict; act() only
    // adds the launch or the log line.
    act(*entry, new_window(entry->local_home, core->local_origin, url), "new_window", url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // WebKit asks here for the top document and for frames alike and does not say which; the
  // top document's own check runs on its response (above).
  if (frame_navigation(entry->local_home, core->local_origin, url) == Navigation::Refuse) {
    refused(*entry, "navigation", url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void delete_policy_link(gpointer data, GClosure*) {
  delete static_cast<PolicyLink*>(data);
}

}  // namespace

// With local_home set, an https page of another origin gives OpenExternally and a file: URL gives
// Refuse. With it unset, that same https page gives Allow, and only the application's own URLs are
// refused.
Navigation top_navigation(bool local_home, std::string_view local_origin, std::string_view url) {
  if (url.empty() || url == "about:blank")
    return Navigation::Allow;
  if (local_home) {
    if (ipc::url_origin(url) == local_origin)
      return Navigation::Allow;
    return is_web_url(url) ? Navigation::OpenExternally : Navigation::Refuse;
  }
  return is_application_url(local_origin, url) ? Navigation::Refuse : Navigation::Allow;
}

// Top-level loads pass through this rule as well, so it must not refuse a URL that
// top_navigation() would send to the opener: the load would end here and never reach the response
// check.
Navigation frame_navigation(bool local_home, std::string_view local_origin, std::string_view url) {
  if (!local_home && is_application_url(local_origin, url))
    return Navigation::Refuse;
  return Navigation::Allow;
}

Navigation new_window(bool local_home, std::string_view local_origin, std::string_view url) {
  (void)local_origin;
  return local_home && is_web_url(url) ? Navigation::OpenExternally : Navigation::Refuse;
}

void connect_navigation_policy(AppCore& core, WebviewEntry& entry) {
  // The link holds a weak pointer and a label rather than the entry, so a signal that comes after
  // either is gone finds nothing. The closure frees the link through delete_policy_link().
  g_signal_connect_data(entry.view, "decide-policy", G_CALLBACK(on_decide_policy),
                        new PolicyLink{core.weak_from_this(), entry.label}, delete_policy_link,
                        GConnectFlags{});
}

}  // namespace lumo::framework::gtk
