// Where the application keeps its secrets (the session tokens): the desktop's Secret Service
// when the session runs one, else a sealed file under a random key of this installation. The
// page reaches them only through the secret commands (secrets_commands.h); no token is written to
// the account database or to local storage in the clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::secrets {

// A secret's name: 1 to 128 characters of ASCII letters, digits, ".", "_", ":", "/" and "-".
[[nodiscard]] bool is_valid_secret_name(std::string_view name);

// A value may hold up to this many bytes (a token is far shorter).
inline constexpr std::size_t kMaxSecretBytes = 16 * 1024;

class SecretStore {
 public:
  SecretStore() = default;
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;
  virtual ~SecretStore() = default;

  // "secret-service" or "sealed-file", for the log.
  [[nodiscard]] virtual std::string_view kind() const = 0;
  // The value stored under `name`, or none. Fails with a text when the store cannot be read.
  [[nodiscard]] virtual Result<std::optional<std::string>> get(std::string_view name) = 0;
  [[nodiscard]] virtual Result<void> put(std::string_view name, std::string_view value) = 0;
  // Removing a name that is not stored succeeds.
  [[nodiscard]] virtual Result<void> remove(std::string_view name) = 0;
};

}  // namespace lumo::secrets
