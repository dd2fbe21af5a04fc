/*
 * Checks the store that keeps secrets in the session's keyring, and the vault's move of sealed
 * files into it. Values are read back through the store and also through the separate secret-tool
 * program, so a match shows that the value really is in the keyring under the plain name. A
 * running Secret Service is required, which the first test asserts before it touches the store.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "secrets/sealed_file_store.h"
#include "secrets/secret_service_store.h"
#include "secrets/secret_vault.h"
#include "temp_dir.h"

namespace {

using lumo::secrets::SealedFileStore;
using lumo::secrets::SecretServiceStore;
using lumo::secrets::SecretVault;

// What another client of the Secret Service (secret-tool) finds under the name.
std::string lookup_with_secret_tool(const std::string& name) {
  // The shell sees the name between single quotes, so it must not contain one itself. Error output
  // is discarded, which leaves an empty string when nothing is found.
  const std::string command = "secret-tool lookup name '" + name + "' 2>/dev/null";
  // The deleter closes the pipe and waits for the command on return. If popen fails, the pointer
  // is null, the loop does not run and the result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 256> buffer{};
  // fgets takes up to 255 characters a round, so longer output is joined from several pieces.
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
    out += buffer.data();
  return out;
}

TEST(SecretServiceStore, KeepsTheValueInTheSessionsKeyring) {
  ASSERT_TRUE(lumo::secrets::secret_service_running())
      << "run under with-keyring.sh: the session needs a Secret Service";
  SecretServiceStore store;
  ASSERT_TRUE(store.put("auth/session-token/acc-1", "tok-in-keyring"));
  EXPECT_EQ(lookup_with_secret_tool("auth/session-token/acc-1"), "tok-in-keyring");
  EXPECT_EQ(store.get("auth/session-token/acc-1")->value_or(""), "tok-in-keyring");

  // A second put under the same name must replace the value; the old one may not come back.
  ASSERT_TRUE(store.put("auth/session-token/acc-1", "tok-2"));
  EXPECT_EQ(store.get("auth/session-token/acc-1")->value_or(""), "tok-2");
  ASSERT_TRUE(store.remove("auth/session-token/acc-1"));
  EXPECT_FALSE(store.get("auth/session-token/acc-1")->has_value());
  EXPECT_EQ(lookup_with_secret_tool("auth/session-token/acc-1"), "");
}

TEST(SecretServiceStore, TakesOverWhatASessionWithoutOneSealed) {
  lumo::testing::TempDir dir;
  {
    // The inner block ends this store before the vault opens another on the same folder, as if an
    // earlier session had ended.
    SealedFileStore before(dir.path() / "secrets");
    ASSERT_TRUE(before.put("auth/session-token/acc-9", "sealed-before"));
  }
  // The keyring comes first as the current store and the sealed folder second as the earlier one,
  // so a single get moves the value across.
  SecretVault vault(std::make_unique<SecretServiceStore>(),
                    std::make_unique<SealedFileStore>(dir.path() / "secrets"));
  EXPECT_EQ(vault.get("auth/session-token/acc-9")->value_or(""), "sealed-before");
  EXPECT_EQ(lookup_with_secret_tool("auth/session-token/acc-9"), "sealed-before");
  SealedFileStore after(dir.path() / "secrets");
  // The sealed copy is gone after the move, leaving the keyring as the place that holds the value.
  EXPECT_FALSE(after.get("auth/session-token/acc-9")->has_value());
}

}  // namespace
