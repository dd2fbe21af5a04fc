// The secrets of this run: one store chosen at first use (the Secret Service when the session
// runs one, else the sealed file), with the names checked and the values bounded. A value that
// the sealed file kept in an earlier run without a Secret Service moves into the Secret Service
// the first time it is read.
#pragma once

#include <filesystem>
#include <memory>

#include "secrets/secret_store.h"

namespace lumo::secrets {

class SecretVault {
 public:
  // `earlier` is read only when `primary` has no value, and loses the value it gives up.
  SecretVault(std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> earlier);

  [[nodiscard]] std::string_view kind() const { return m_primary->kind(); }
  [[nodiscard]] Result<std::optional<std::string>> get(std::string_view name);
  [[nodiscard]] Result<void> put(std::string_view name, std::string_view value);
  // Removes the name from every store this vault knows.
  [[nodiscard]] Result<void> remove(std::string_view name);

 private:
  std::unique_ptr<SecretStore> m_primary;
  std::unique_ptr<SecretStore> m_earlier;
};

// The vault of the process, made on first use with the sealed file under `data_dir`/secrets;
// later calls return the same vault whatever they pass.
SecretVault& process_vault(const std::filesystem::path& data_dir);

}  // namespace lumo::secrets
