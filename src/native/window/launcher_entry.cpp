#include "native/window/launcher_entry.h"

#include "lumo/gerror_text.h"

namespace lumo::native::window {

Result<void> emit_launcher_entry_update(GDBusConnection* connection,
                                        std::optional<std::uint32_t> count) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(static_cast<gint64>(count.value_or(0))));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(count.has_value()));
  const std::string app_uri(kLauncherAppUri);
  g_autoptr(GVariant) parameters =
      g_variant_ref_sink(g_variant_new("(sa{sv})", app_uri.c_str(), &properties));
  g_autoptr(GError) error = nullptr;
  if (!g_dbus_connection_emit_signal(connection, nullptr, std::string(kLauncherEntryPath).c_str(),
                                     std::string(kLauncherEntryInterface).c_str(), "Update",
                                     parameters, &error)) {
    return fail(lumo::gerror_text(error));
  }
  if (!g_dbus_connection_flush_sync(connection, nullptr, &error))
    return fail(lumo::gerror_text(error));
  return {};
}

Result<void> emit_launcher_entry_update_on_session_bus(std::optional<std::uint32_t> count) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (connection == nullptr)
    return fail(lumo::gerror_text(error));
  return emit_launcher_entry_update(connection, count);
}

}  // namespace lumo::native::window
