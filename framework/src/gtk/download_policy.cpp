/*
 * Hooks into the web context to decide where downloads go. The download-started handler attaches a
 * decide-destination handler to the new download, and that one either cancels it or opens a save
 * dialog. A PendingSave carries the download from there to on_save_response, which sets the chosen
 * destination or cancels. The handlers reach the application through weak references, so a
 * download that outlives it counts as coming from an unknown web view and is refused.
 */
#include "gtk/download_policy.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "app_core.h"
#include "ipc/caller.h"
#include "log.h"
#include "lumo/file_name.h"

namespace lumo::framework::gtk {
namespace {

// Signal data. The core holds the web context, so a strong reference here would close a cycle
// through the context's own handler.
struct DownloadLink {
  std::weak_ptr<AppCore> core;
};

// The save dialog of one download; it holds the download until the user has answered.
struct PendingSave {
  // An extra reference taken in on_decide_destination; on_save_response releases it together with
  // the dialog.
  WebKitDownload* download;
  GtkFileChooserNative* dialog;
  std::string label;
};

// Finds the entry by comparing pointers, without touching the view itself. A null view answers
// null up front, so it cannot match an entry that has no view.
WebviewEntry* entry_of(AppCore& core, WebKitWebView* view) {
  if (view == nullptr)
    return nullptr;
  for (auto& [label, entry] : core.webviews) {
    if (entry->view == view)
      return entry.get();
  }
  return nullptr;
}

std::string origin_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string origin = ipc::url_origin(uri ? uri : "");
  return origin.empty() ? "-" : origin;
}

// Takes the PendingSave back from the raw signal data and frees it on return.
void on_save_response(GtkNativeDialog* native, gint response, gpointer data) {
  std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
  bool saved = false;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The URI is null when the choice has none; the download is then cancelled like a declined
    // one.
    if (gchar* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(native))) {
      // The dialog has already asked about replacing a file. Without this permission, set before
      // the destination, WebKit would fail the download on an existing file.
      webkit_download_set_allow_overwrite(pending->download, TRUE);
      webkit_download_set_destination(pending->download, uri);
      g_free(uri);
      saved = true;
    }
  }
  if (!saved)
    webkit_download_cancel(pending->download);
  log_info(
      fmt::format("[download] event={} webview={}", saved ? "saved" : "declined", pending->label));
  // Drops the reference from g_object_ref and the one gtk_file_chooser_native_new gave out.
  g_object_unref(pending->download);
  g_object_unref(pending->dialog);
}

// Returning TRUE tells WebKit that the destination is handled here, also when it comes later from
// the dialog.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* link = static_cast<DownloadLink*>(data);
  auto core = link->core.lock();
  WebKitWebView* view = webkit_download_get_web_view(download);
  WebviewEntry* entry = core ? entry_of(*core, view) : nullptr;
  const std::string label = entry ? entry->label : "-";
  if (download_route(entry != nullptr, entry && entry->is_child) == DownloadRoute::Refuse) {
    log_warning(
        fmt::format("[download] event=refused webview={} origin={}", label, origin_of(download)));
    webkit_download_cancel(download);
    return TRUE;
  }
  // For a widget that is in no window, GTK returns the topmost ancestor instead, hence the type
  // check before the cast.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser,
                                    offered_download_name(suggested ? suggested : "").c_str());
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    gtk_file_chooser_set_current_folder(chooser, folder);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The label is copied so that the answer can be logged even when the web view's entry is gone by
  // then.
  auto* pending = new PendingSave{WEBKIT_DOWNLOAD(g_object_ref(download)), dialog, label};
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), pending);
  log_info(fmt::format("[download] event=asked webview={} origin={}", label, origin_of(download)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // The destination follows once the user has answered.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* link = static_cast<DownloadLink*>(data);
  // The download gets a link of its own, deleted when its handler is disconnected.
  g_signal_connect_data(
      download, "decide-destination", G_CALLBACK(on_decide_destination),
      new DownloadLink{link->core},
      [](gpointer data, GClosure*) { delete static_cast<DownloadLink*>(data); }, GConnectFlags{});
}

}  // namespace

DownloadRoute download_route(bool known, bool is_child) {
  return known && !is_child ? DownloadRoute::AskUser : DownloadRoute::Refuse;
}

// Cuts at both separators: "a/b\c.pdf" becomes "c.pdf". The check for empty and dot names comes
// after the cleaning, because that may change what is left; "x/.." ends as "download".
std::string offered_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name = shown_file_name(suggested);
  if (name.empty() || name == "." || name == "..")
    return "download";
  return name;
}

void connect_download_policy(AppCore& core) {
  g_signal_connect_data(
      core.web_context.get(), "download-started", G_CALLBACK(on_download_started),
      new DownloadLink{core.weak_from_this()},
      [](gpointer data, GClosure*) { delete static_cast<DownloadLink*>(data); }, GConnectFlags{});
}

}  // namespace lumo::framework::gtk
