/*
 * Keeps named secrets in one JSON file, each value sealed with AES-256-GCM under a random key held
 * in a file of its own. `get` and `put` first obtain the key, which creates the folder and the key
 * when needed, then read the JSON; changes write the whole document back through a temporary file.
 * `get`, `put` and `remove` hold one mutex throughout, and the helpers they call rely on it. Each
 * entry is bound to its name, so it opens only under the name and key it was sealed with.
 */
#include "secrets/sealed_file_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "lumo/base64.h"
#include "lumo/unique_fd.h"

namespace lumo::secrets {
namespace {

constexpr std::size_t kKeyBytes = 32;
// GCM's default nonce length, so no length has to be set on the cipher context.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr int kFormatVersion = 1;

std::string system_error(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    // A call may return fewer bytes than asked for, so `filled` carries the progress until the
    // count is reached.
    const ssize_t got = ::getrandom(out.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return fail(system_error("no random bytes", errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return out;
}

Result<void> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code error;
  // Only the parents are made here; the folder itself is left to mkdir, which creates it with mode
  // 0700 from the start.
  std::filesystem::create_directories(dir.parent_path(), error);
  if (error)
    return fail("cannot create " + dir.parent_path().string() + ": " + error.message());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(system_error("cannot create " + dir.string(), errno));
  // A folder made by an earlier build may be wider: the secrets folder is the owner's alone.
  if (::chmod(dir.c_str(), 0700) != 0)
    return fail(system_error("cannot restrict " + dir.string(), errno));
  return {};
}

// The whole file, or none when it does not exist.
Result<std::optional<std::string>> read_file(const std::filesystem::path& file) {
  // O_NOFOLLOW turns a symbolic link in the last path component into an error instead of reading
  // its target.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) {
    // Only absence gives an empty result. Other errors must not look like a missing key, or `key`
    // would replace it and drop the sealed values.
    if (errno == ENOENT)
      return std::optional<std::string>{};
    return fail(system_error("cannot read " + file.string(), errno));
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return fail(system_error("cannot read " + file.string(), errno));
    }
    if (got == 0)
      break;
    out.append(buffer, static_cast<std::size_t>(got));
    // Exactly 4,194,304 bytes still pass; one more fails.
    if (out.size() > 4 * 1024 * 1024)
      return fail(file.string() + " is too large");
  }
  return std::optional<std::string>(std::move(out));
}

// Writes a 0600 file in place of `file` through a temporary in the same folder, so a crash never
// leaves half a file.
Result<void> write_private_file(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path temp = file.string() + ".tmp";
  ::unlink(temp.c_str());
  // O_EXCL insists on a new file, which is why a leftover temporary is unlinked first.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid())
    return fail(system_error("cannot write " + temp.string(), errno));
  // The umask may have narrowed the mode given to open, so it is set again. The fsync puts the
  // bytes on disk before rename gives them the final name.
  if (::fchmod(fd.get(), 0600) != 0 || !write_all(fd.get(), bytes.data(), bytes.size()) ||
      ::fsync(fd.get()) != 0) {
    // Kept now because unlink may overwrite errno.
    const int saved = errno;
    ::unlink(temp.c_str());
    return fail(system_error("cannot write " + temp.string(), saved));
  }
  if (fd.close() != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return fail(system_error("cannot write " + file.string(), saved));
  }
  return {};
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

const auto* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// nonce || cipher text || tag
Result<std::string> seal(std::string_view key, std::string_view name, std::string_view value) {
  auto nonce = random_bytes(kNonceBytes);
  if (!nonce)
    return fail(std::move(nonce.error()));
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  std::string out = *nonce;
  out.resize(kNonceBytes + value.size() + kTagBytes);
  auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
  int length = 0;
  int final_length = 0;
  // The name goes in with a null output: it is authenticated but not stored. GCM's final step adds
  // no bytes, so the tag belongs right after the cipher text.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(*nonce)) !=
          1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes_of(name),
                        static_cast<int>(name.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), cipher, &length, bytes_of(value),
                        static_cast<int>(value.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), cipher + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          cipher + value.size()) != 1)
    return fail(std::string("sealing a secret failed"));
  return out;
}

Result<std::string> open_sealed(std::string_view key, std::string_view name,
                                std::string_view sealed) {
  // An empty value seals to 28 bytes, nonce and tag alone, so anything shorter cannot be valid.
  if (sealed.size() < kNonceBytes + kTagBytes)
    return fail(std::string("a sealed secret is damaged"));
  const std::string_view nonce = sealed.substr(0, kNonceBytes);
  const std::string_view cipher =
      sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  std::string out(cipher.size(), '\0');
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  // The tag is set before the final call, which checks it: a changed byte, name or key fails
  // there, and the bytes already written to `out` are not returned.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) !=
          1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes_of(name),
                        static_cast<int>(name.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                        bytes_of(cipher), static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + length,
                          &final_length) != 1)
    return fail(std::string("a sealed secret does not open under this installation's key"));
  return out;
}

}  // namespace

SealedFileStore::SealedFileStore(std::filesystem::path dir) : m_dir(std::move(dir)) {}

Result<std::string> SealedFileStore::key() {
  if (auto dir = ensure_private_dir(m_dir); !dir)
    return fail(std::move(dir.error()));
  auto stored = read_file(key_file());
  if (!stored)
    return fail(std::move(stored.error()));
  // A key file of any other length is treated like a missing one, and a new key replaces it.
  if (*stored && (*stored)->size() == kKeyBytes) {
    if (::chmod(key_file().c_str(), 0600) != 0)
      return fail(system_error("cannot restrict " + key_file().string(), errno));
    return std::move(**stored);
  }
  auto fresh = random_bytes(kKeyBytes);
  if (!fresh)
    return fail(std::move(fresh.error()));
  // Values sealed under a lost or damaged key cannot be opened any more.
  ::unlink(sealed_file().c_str());
  // The sealed file is removed before the new key is written, so a stop between the two leaves no
  // old values beside a new key.
  if (auto written = write_private_file(key_file(), *fresh); !written)
    return fail(std::move(written.error()));
  return std::move(*fresh);
}

Result<Json> SealedFileStore::read_sealed() {
  auto text = read_file(sealed_file());
  if (!text)
    return fail(std::move(text.error()));
  if (!*text)
    return Json::object();
  Json parsed = Json::parse(**text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object() ||
      parsed.value("version", 0) != kFormatVersion || !parsed.contains("secrets") ||
      !parsed["secrets"].is_object())
    return fail(sealed_file().string() + " is damaged");
  return std::move(parsed["secrets"]);
}

Result<void> SealedFileStore::write_sealed(const Json& sealed) {
  const Json document{{"version", kFormatVersion}, {"secrets", sealed}};
  return write_private_file(sealed_file(), document.dump());
}

Result<std::optional<std::string>> SealedFileStore::get(std::string_view name) {
  std::lock_guard lock(m_mutex);
  // Must precede `read_sealed`: when the key is replaced, `key` also removes the sealed file, and
  // the lookup then finds nothing. Even a first `get` therefore creates the key.
  auto key_bytes = key();
  if (!key_bytes)
    return fail(std::move(key_bytes.error()));
  auto sealed = read_sealed();
  if (!sealed)
    return fail(std::move(sealed.error()));
  const auto found = sealed->find(std::string(name));
  // A missing or non-string entry is reported as no secret, not as an error.
  if (found == sealed->end() || !found->is_string())
    return std::optional<std::string>{};
  auto raw = base64_decode(found->get_ref<const std::string&>());
  if (!raw)
    return fail(std::string("a sealed secret is damaged"));
  auto value = open_sealed(*key_bytes, name, *raw);
  if (!value)
    return fail(std::move(value.error()));
  return std::optional<std::string>(std::move(*value));
}

Result<void> SealedFileStore::put(std::string_view name, std::string_view value) {
  std::lock_guard lock(m_mutex);
  auto key_bytes = key();
  if (!key_bytes)
    return fail(std::move(key_bytes.error()));
  auto sealed = read_sealed();
  // A damaged file holds nothing that can be opened: it is written anew.
  Json secrets = sealed ? std::move(*sealed) : Json::object();
  auto cipher = seal(*key_bytes, name, value);
  if (!cipher)
    return fail(std::move(cipher.error()));
  // Base64, because the sealed bytes are arbitrary and JSON strings hold text. An existing entry
  // under this name is overwritten.
  secrets[std::string(name)] = base64_encode(*cipher);
  return write_sealed(secrets);
}

Result<void> SealedFileStore::remove(std::string_view name) {
  std::lock_guard lock(m_mutex);
  // No key is fetched, since nothing is opened or sealed here.
  auto sealed = read_sealed();
  if (!sealed)
    return write_sealed(Json::object());
  // Removing a name that is not stored succeeds without touching the file.
  if (sealed->erase(std::string(name)) == 0)
    return {};
  return write_sealed(*sealed);
}

}  // namespace lumo::secrets
