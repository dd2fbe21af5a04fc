/*
 * Puts one checked front before a primary store and an optional earlier one. Reads try the primary
 * first and move a value found in the earlier store across; writes go to the primary; removals
 * clear both. process_vault builds the pair once per process, after asking whether a Secret
 * Service is running.
 */
#include "secrets/secret_vault.h"

#include <algorithm>
#include <mutex>

#include "logging/logging.h"
#include "secrets/sealed_file_store.h"
#include "secrets/secret_service_store.h"

namespace lumo::secrets {
namespace {

constexpr std::string_view kLogTarget = "app_lib::secrets";

Result<void> check_name(std::string_view name) {
  if (!is_valid_secret_name(name))
    return fail(std::string("invalid secret name"));
  return {};
}

}  // namespace

bool is_valid_secret_name(std::string_view name) {
  if (name.empty() || name.size() > 128)
    return false;
  // Plain ASCII ranges keep the result independent of the locale, and the bytes of a non-ASCII
  // UTF-8 character are refused.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == ':' || c == '/' || c == '-';
  });
}

SecretVault::SecretVault(std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> earlier)
    : m_primary(std::move(primary)), m_earlier(std::move(earlier)) {}

Result<std::optional<std::string>> SecretVault::get(std::string_view name) {
  if (auto checked = check_name(name); !checked)
    return fail(std::move(checked.error()));
  auto value = m_primary->get(name);
  // A failed primary read is returned as it is and does not fall back to the earlier store. A
  // stored empty string counts as a value.
  if (!value || *value || !m_earlier)
    return value;
  auto earlier = m_earlier->get(name);
  if (!earlier || !*earlier) {
    if (!earlier)
      logging::write(logging::Level::Warn, kLogTarget,
                     "an earlier sealed secret could not be read: " + earlier.error());
    return std::optional<std::string>{};
  }
  // The write comes before the removal: if it fails, the earlier store still holds the value and a
  // later read can try again.
  if (auto moved = m_primary->put(name, **earlier); !moved)
    return fail(std::move(moved.error()));
  if (auto removed = m_earlier->remove(name); !removed)
    logging::write(logging::Level::Warn, kLogTarget,
                   "a moved secret stays in the sealed file: " + removed.error());
  return earlier;
}

Result<void> SecretVault::put(std::string_view name, std::string_view value) {
  if (auto checked = check_name(name); !checked)
    return checked;
  // Exactly 16384 bytes pass; 16385 fail.
  if (value.size() > kMaxSecretBytes)
    return fail(std::string("secret value too large"));
  return m_primary->put(name, value);
}

Result<void> SecretVault::remove(std::string_view name) {
  if (auto checked = check_name(name); !checked)
    return checked;
  // The earlier store goes first. Were the primary cleared and this step then failed, the next get
  // would move the old value back.
  if (m_earlier) {
    if (auto removed = m_earlier->remove(name); !removed)
      return removed;
  }
  return m_primary->remove(name);
}

SecretVault& process_vault(const std::filesystem::path& data_dir) {
  static std::once_flag once;
  static std::unique_ptr<SecretVault> vault;
  std::call_once(once, [&] {
    auto sealed = std::make_unique<SealedFileStore>(data_dir / "secrets");
    // Asked once: a service that starts later is not picked up in this process.
    if (secret_service_running())
      vault =
          std::make_unique<SecretVault>(std::make_unique<SecretServiceStore>(), std::move(sealed));
    else
      vault = std::make_unique<SecretVault>(std::move(sealed), nullptr);
    logging::write(logging::Level::Info, kLogTarget,
                   "secrets are kept in the " + std::string(vault->kind()));
  });
  return *vault;
}

}  // namespace lumo::secrets
