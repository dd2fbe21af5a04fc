// The secret store of a session that runs a Secret Service (GNOME Keyring, KWallet, KeePassXC):
// each value is an item of the default collection under the schema "com.lumo.desktop.Secret",
// found by its "name" attribute. libsecret's calls wait on D-Bus: never call them on the main
// thread.
#pragma once

#include "secrets/secret_store.h"

namespace lumo::secrets {

// True when the session bus has an owner of "org.freedesktop.secrets" now. A service that is
// only activatable does not count: starting one would ask the user to create a keyring.
[[nodiscard]] bool secret_service_running();

class SecretServiceStore final : public SecretStore {
 public:
  [[nodiscard]] std::string_view kind() const override { return "secret-service"; }
  [[nodiscard]] Result<std::optional<std::string>> get(std::string_view name) override;
  [[nodiscard]] Result<void> put(std::string_view name, std::string_view value) override;
  [[nodiscard]] Result<void> remove(std::string_view name) override;
};

}  // namespace lumo::secrets
