/*
 * Asks the desktop portal for a screenshot over D-Bus and returns the decoded image. The portal
 * answers in two steps: the method call returns only a request handle, and the outcome comes later
 * as a Response signal. The signal callback and a timer both write into one Pending on the stack,
 * while a loop on a private main context waits for either. The subscription must exist before the
 * call, and finish must run on every exit after it, while Pending still lives.
 */
#include "screenshot_capture/portal_screenshot.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "screenshot_capture/png_codec.h"

namespace lumo::screenshot_capture {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kScreenshotInterface[] = "org.freedesktop.portal.Screenshot";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

ScreenshotError capture_failed(const std::string& what, const GError* error) {
  return ScreenshotError::capture_failed(what + ": " + (error != nullptr ? error->message : "?"));
}

// Nobody owns the portal's name, or the owner has no screenshot interface.
bool no_portal(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

// The request's object path as the portal forms it from our unique name and the token.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // The unique name ":1.42" and the token "lumo0000000a0000000b" give
  // "/org/freedesktop/portal/desktop/request/1_42/lumo0000000a0000000b".
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':')
    sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.')
      c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// State shared by portal_screenshot and its callbacks. They run on its own thread, inside the loop
// that iterates the context, so no lock guards it. An unset response means no answer yet.
struct Pending {
  std::string expected_path;
  std::string returned_path;
  std::optional<guint32> response;
  std::string uri;
  bool timed_out = false;
};

void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // The subscription names no object path, so Response signals of other requests can arrive too.
  // Only one on either known path counts, and only the first.
  if (pending->response || (path != pending->expected_path && path != pending->returned_path))
    return;
  // g_variant_get needs the exact type, so a signal of another shape is ignored and the wait goes
  // on.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
    return;
  guint32 code = 0;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  const gchar* uri = nullptr;
  // "&s" borrows the string from results, so it is copied before the unref. Without a uri the
  // field stays empty, which portal_screenshot reports as a failure.
  if (g_variant_lookup(results, "uri", "&s", &uri))
    pending->uri = uri;
  g_variant_unref(results);
  pending->response = code;
}

Result<RgbaImage, ScreenshotError> read_png_uri(const std::string& uri) {
  GError* raw = nullptr;
  // Fails for a uri that is not a file: one. After success raw is still null, as
  // g_file_get_contents below requires.
  char* file = g_filename_from_uri(uri.c_str(), nullptr, &raw);
  ErrorPtr error(raw);
  if (file == nullptr)
    return fail(capture_failed("portal screenshot uri " + uri, error.get()));
  gchar* bytes = nullptr;
  gsize size = 0;
  const bool read = g_file_get_contents(file, &bytes, &size, &raw) != 0;
  error.reset(raw);
  g_free(file);
  if (!read)
    return fail(capture_failed("portal screenshot unreadable", error.get()));
  auto image = decode_png(std::string_view(bytes, size));
  g_free(bytes);
  if (!image)
    return fail(ScreenshotError::capture_failed("portal screenshot: " + image.error()));
  return std::move(*image);
}

}  // namespace

Result<RgbaImage, ScreenshotError> portal_screenshot(GDBusConnection* bus,
                                                     std::chrono::milliseconds timeout) {
  std::unique_ptr<GDBusConnection, GObjectUnref> owned;
  if (bus == nullptr) {
    GError* raw = nullptr;
    owned.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    // Without a session bus there can be no portal, hence the same kind as when nobody owns its
    // name.
    if (!owned)
      return fail(ScreenshotError{ScreenshotError::Kind::UnsupportedPlatform, {}});
    bus = owned.get();
  }

  // Signals for this request are delivered to a context of our own, iterated only here.
  GMainContext* context = g_main_context_new();
  // Signal callbacks go to the context that is the thread's default at subscription, so the push
  // must come first.
  g_main_context_push_thread_default(context);
  Pending pending;
  gchar* token_text = g_strdup_printf("lumo%08x%08x", g_random_int(), g_random_int());
  const std::string token = token_text;
  g_free(token_text);
  pending.expected_path = request_path(bus, token);
  // Subscribed before the call: the response may follow the reply at once.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kRequestInterface, "Response", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_response, &pending, nullptr);

  // Undoes the setup above and passes the result through. After unsubscribing it runs what is
  // still queued in the context, while pending is alive.
  auto finish = [&](Result<RgbaImage, ScreenshotError> result) {
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    while (g_main_context_iteration(context, FALSE) != 0) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
  };

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  GError* raw = nullptr;
  // This waits up to the timeout for the handle alone; the deadline below starts the full timeout
  // anew for the signal. g_variant_new consumes the options builder.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, kScreenshotInterface, "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(timeout.count()), nullptr, &raw);
  ErrorPtr error(raw);
  if (reply == nullptr) {
    if (no_portal(error.get()))
      return finish(fail(ScreenshotError{ScreenshotError::Kind::UnsupportedPlatform, {}}));
    return finish(fail(capture_failed("portal Screenshot failed", error.get())));
  }
  const gchar* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  // Copied before the unref, since handle points into reply. The context has not been iterated
  // yet, so on_response knows both paths by the time it first runs.
  pending.returned_path = handle;
  g_variant_unref(reply);

  GSource* deadline = g_timeout_source_new(static_cast<guint>(timeout.count()));
  g_source_set_callback(
      deadline,
      +[](gpointer data) -> gboolean {
        static_cast<Pending*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      &pending, nullptr);
  g_source_attach(deadline, context);
  // Sleeps until a source is ready; the deadline makes sure the loop ends. If both callbacks have
  // run, the response wins, as only it is tested below.
  while (!pending.response && !pending.timed_out)
    g_main_context_iteration(context, TRUE);
  g_source_destroy(deadline);
  g_source_unref(deadline);

  if (!pending.response)
    return finish(fail(ScreenshotError::capture_failed("portal Screenshot answered nothing")));
  if (*pending.response == 1 || *pending.response == 2)
    return finish(fail(ScreenshotError{ScreenshotError::Kind::PermissionDenied, {}}));
  if (*pending.response != 0) {
    return finish(fail(ScreenshotError::capture_failed("portal Screenshot response " +
                                                       std::to_string(*pending.response))));
  }
  if (pending.uri.empty())
    return finish(fail(ScreenshotError::capture_failed("portal Screenshot gave no uri")));
  return finish(read_png_uri(pending.uri));
}

}  // namespace lumo::screenshot_capture
