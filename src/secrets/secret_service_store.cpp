/*
 * Talks to the desktop's keyring through libsecret and GIO, one blocking call per operation. A
 * probe asks the session bus whether the keyring has an owner; the store's methods then look up,
 * write or clear one item under a shared schema. GLib errors become failure texts through
 * error_text, which also frees them.
 */
#include "secrets/secret_service_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <string>

namespace lumo::secrets {
namespace {

// The variadic attribute lists in get, put and remove must match this schema: one string attribute
// "name", then nullptr to end the list.
const SecretSchema* schema() {
  // The reserved fields stay zero.
  static const SecretSchema kSchema = {
      "com.lumo.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &kSchema;
}

// Takes ownership of `error` and frees it, so callers must not touch it afterwards. A null error
// yields `what` alone.
std::string error_text(std::string_view what, GError* error) {
  std::string out(what);
  if (error != nullptr) {
    out += ": ";
    out += error->message;
    g_error_free(error);
  }
  return out;
}

}  // namespace

bool secret_service_running() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // NameHasOwner asks the bus itself, so the question does not start the service. After 2000 ms
  // without a reply the answer is false.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned == TRUE;
}

Result<std::optional<std::string>> SecretServiceStore::get(std::string_view name) {
  const std::string key(name);
  GError* error = nullptr;
  gchar* value =
      secret_password_lookup_sync(schema(), nullptr, &error, "name", key.c_str(), nullptr);
  if (error != nullptr)
    return fail(error_text("the Secret Service did not answer", error));
  // Null without an error means that no item matched, which is a success with no value.
  if (value == nullptr)
    return std::optional<std::string>{};
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Result<void> SecretServiceStore::put(std::string_view name, std::string_view value) {
  const std::string key(name);
  const std::string text(value);
  const std::string label = "LumoDesktop: " + key;
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                 nullptr, &error, "name", key.c_str(), nullptr);
  if (stored != TRUE)
    return fail(error_text("the Secret Service did not keep the secret", error));
  return {};
}

Result<void> SecretServiceStore::remove(std::string_view name) {
  const std::string key(name);
  GError* error = nullptr;
  // The return value is also FALSE when nothing matched, so failure is judged by `error`; removing
  // an absent name succeeds.
  secret_password_clear_sync(schema(), nullptr, &error, "name", key.c_str(), nullptr);
  if (error != nullptr)
    return fail(error_text("the Secret Service did not remove the secret", error));
  return {};
}

}  // namespace lumo::secrets
