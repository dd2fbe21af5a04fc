// The launcher badge signal on a private session bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>

#include "native/window/launcher_entry.h"

namespace lumo::native::window {
namespace {

// Subscribes to the launcher badge signal on its own bus connection, has the production code emit
// it, and checks what arrives. `on_update` unpacks each signal into a `ReceivedUpdate` reached
// through the user data pointer, and `iterate_until` turns the main context so that the callback
// can run. The subscription must be live before the first emit. The fields are not reset between
// signals, so a property that a signal leaves out keeps its earlier value.
struct ReceivedUpdate {
  std::string app_uri;
  std::optional<gint64> count;
  std::optional<bool> count_visible;
  int signals = 0;
};

void on_update(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
  auto& received = *static_cast<ReceivedUpdate*>(data);
  const gchar* uri = nullptr;
  g_autoptr(GVariant) properties = nullptr;
  // `&s` borrows the string from `parameters`, so it is copied below and not freed; `@a{sv}`
  // yields a reference that the autoptr releases.
  g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
  received.app_uri = uri;
  gint64 count = 0;
  if (g_variant_lookup(properties, "count", "x", &count))
    received.count = count;
  // The "b" format writes a whole `gboolean`, which is wider than `bool`, so the optional's value
  // cannot be the target.
  gboolean visible = FALSE;
  if (g_variant_lookup(properties, "count-visible", "b", &visible))
    received.count_visible = visible;
  ++received.signals;
}

// Runs the default main context until `done` holds (each iteration waits for a source).
template <class F>
void iterate_until(F done) {
  // The cap counts iterations, not time.
  for (int i = 0; i < 1000 && !done(); ++i)
    g_main_context_iteration(nullptr, TRUE);
}

TEST(LauncherEntry, UpdateSignalCarriesTheCount) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) listener = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(listener, nullptr) << (error ? error->message : "");
  ReceivedUpdate received;
  // The null sender, path and first argument match any value. GLib runs the callback in the main
  // context that was the thread default at this call.
  const guint id = g_dbus_connection_signal_subscribe(
      listener, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_update, &received, nullptr);
  // The match rule is in place once the bus has answered a call made after it.
  g_autoptr(GVariant) ping = g_dbus_connection_call_sync(
      listener, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);

  // No count is sent as 0 with the badge hidden. The largest u32 must arrive as 4294967295, which
  // a signed 32-bit step on the way would turn into -1.
  const std::pair<std::optional<std::uint32_t>, std::pair<gint64, bool>> rows[] = {
      {120u, {120, true}}, {std::nullopt, {0, false}}, {4294967295u, {4294967295LL, true}}};
  int expected_signals = 0;
  for (const auto& [count, expected] : rows) {
    ASSERT_TRUE(emit_launcher_entry_update_on_session_bus(count));
    ++expected_signals;
    iterate_until([&] { return received.signals == expected_signals; });
    ASSERT_EQ(received.signals, expected_signals);
    EXPECT_EQ(received.app_uri, "application://lumo-desktop.desktop");
    EXPECT_EQ(received.count, expected.first);
    EXPECT_EQ(received.count_visible, expected.second);
  }
  g_dbus_connection_signal_unsubscribe(listener, id);
}

}  // namespace
}  // namespace lumo::native::window
