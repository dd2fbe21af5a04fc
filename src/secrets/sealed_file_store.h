// The secret store of a session without a Secret Service: the values sealed with AES-256-GCM
// (the name is the associated data) in "sealed.json", under a random 32-byte key of this
// installation in "install.key". Both files are 0600 in a 0700 folder; the key never leaves
// the process and is never logged.
#pragma once

#include <filesystem>
#include <mutex>

#include "lumo/json.h"
#include "secrets/secret_store.h"

namespace lumo::secrets {

class SealedFileStore final : public SecretStore {
 public:
  explicit SealedFileStore(std::filesystem::path dir);

  [[nodiscard]] std::string_view kind() const override { return "sealed-file"; }
  [[nodiscard]] Result<std::optional<std::string>> get(std::string_view name) override;
  [[nodiscard]] Result<void> put(std::string_view name, std::string_view value) override;
  [[nodiscard]] Result<void> remove(std::string_view name) override;

  [[nodiscard]] std::filesystem::path key_file() const { return m_dir / "install.key"; }
  [[nodiscard]] std::filesystem::path sealed_file() const { return m_dir / "sealed.json"; }

 private:
  // The installation's key, made on first use. A key file of the wrong size is replaced: what
  // was sealed under it can no longer be opened, so the sealed values go with it.
  Result<std::string> key();
  // The sealed values by name; a missing file is an empty map.
  Result<Json> read_sealed();
  Result<void> write_sealed(const Json& sealed);

  std::filesystem::path m_dir;
  std::mutex m_mutex;
};

}  // namespace lumo::secrets
