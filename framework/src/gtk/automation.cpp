/*
 * Lets a WebDriver session drive a web view that already exists. `enable_automation` permits
 * sessions on the web context; when one starts, it is told the application's name and version and
 * gets a handler that supplies the view. Both handlers hold the core weakly and do nothing once it
 * is gone.
 */
#include "gtk/automation.h"

#include <cstdio>

namespace lumo::framework::gtk {
namespace {

struct AutomationLink {
  std::weak_ptr<AppCore> core;
};

void delete_automation_link(gpointer data, GClosure*) {
  delete static_cast<AutomationLink*>(data);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto core = static_cast<AutomationLink*>(data)->core.lock();
  if (!core)
    return nullptr;
  // The view is looked up by label on each request, so a closed one yields null instead of a stale
  // pointer.
  WebviewEntry* entry = core->find_webview(core->automation_webview);
  return entry ? entry->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto core = static_cast<AutomationLink*>(data)->core.lock();
  if (!core)
    return;
  // Parts that cannot be read stay zero: "1.4" gives 1, 4, 0, and "2.0.1-beta" gives 2, 0, 1.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(core->context.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, core->context.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The link belongs to the signal connection and is freed with it, so each connection needs its
  // own.
  g_signal_connect_data(session, "create-web-view", G_CALLBACK(on_create_web_view),
                        new AutomationLink{core->weak_from_this()}, delete_automation_link,
                        GConnectFlags{});
}

}  // namespace

void enable_automation(AppCore& core) {
  webkit_web_context_set_automation_allowed(core.web_context.get(), TRUE);
  g_signal_connect_data(
      core.web_context.get(), "automation-started", G_CALLBACK(on_automation_started),
      new AutomationLink{core.weak_from_this()}, delete_automation_link, GConnectFlags{});
}

}  // namespace lumo::framework::gtk
