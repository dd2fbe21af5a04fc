/*
 * Exercises secrets kept in a folder of the user's own, first through the file store alone and
 * then through the vault that wraps it. The store writes a key file and a sealed file, and the
 * tests look at both on disk as well as through put, get and remove. Opening a second store on the
 * same folder stands for the next run, so what it reads must come from the files. A result has two
 * layers: a failed call carries an error, while a successful get may still hold no value. The
 * vault adds limits on names and sizes and moves values over from an earlier store.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "secrets/sealed_file_store.h"
#include "secrets/secret_vault.h"
#include "temp_dir.h"

namespace {

using lumo::secrets::SealedFileStore;
using lumo::secrets::SecretVault;
using lumo::testing::TempDir;

// Drops the file type and keeps the permission, set-id and sticky bits, so a comparison with 0600
// is exact. If stat fails, the expectation is recorded and the zeroed struct yields 0.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Reads raw bytes; a file that cannot be opened gives an empty string.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SealedFileStore, KeepsValuesSealedUnderAPrivateKey) {
  // Declared before the stores, so the folder outlives them.
  TempDir dir;
  SealedFileStore store(dir.path() / "secrets");
  // The first put creates the folder, the key file and the sealed file that are checked next.
  ASSERT_TRUE(store.put("auth/session-token/acc-1", "tok-0123456789abcdef"));

  EXPECT_EQ(mode_of(dir.path() / "secrets"), 0700u);
  EXPECT_EQ(mode_of(store.key_file()), 0600u);
  EXPECT_EQ(mode_of(store.sealed_file()), 0600u);
  EXPECT_EQ(std::filesystem::file_size(store.key_file()), 32u);
  EXPECT_EQ(file_text(store.sealed_file()).find("tok-0123456789abcdef"), std::string::npos);

  // Another store on the same folder (the next run) opens it.
  SealedFileStore next(dir.path() / "secrets");
  auto value = next.get("auth/session-token/acc-1");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->value_or(""), "tok-0123456789abcdef");
  auto missing = next.get("auth/session-token/acc-2");
  // An unknown name is a success without a value, not an error.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(next.remove("auth/session-token/acc-1"));
  // Removing a name that is already gone also succeeds, so callers need not check first.
  ASSERT_TRUE(next.remove("auth/session-token/acc-1"));
  EXPECT_FALSE(next.get("auth/session-token/acc-1")->has_value());
}

TEST(SealedFileStore, AKeyFileLeftWiderIsMadeOwnerOnly) {
  TempDir dir;
  SealedFileStore store(dir.path() / "secrets");
  ASSERT_TRUE(store.put("a", "1"));
  ASSERT_EQ(::chmod(store.key_file().c_str(), 0644), 0);
  ASSERT_EQ(::chmod((dir.path() / "secrets").c_str(), 0755), 0);
  // Reading alone is enough to tighten both modes; no write is needed.
  EXPECT_EQ(store.get("a")->value_or(""), "1");
  EXPECT_EQ(mode_of(store.key_file()), 0600u);
  EXPECT_EQ(mode_of(dir.path() / "secrets"), 0700u);
}

TEST(SealedFileStore, ASealMovedToAnotherNameOrAnotherKeyDoesNotOpen) {
  TempDir dir;
  SealedFileStore store(dir.path() / "secrets");
  ASSERT_TRUE(store.put("a", "secret-a"));
  ASSERT_TRUE(store.put("b", "secret-b"));
  // Give "b" the seal of "a": the name is bound into the seal.
  auto text = file_text(store.sealed_file());
  auto document = lumo::Json::parse(text);
  document["secrets"]["b"] = document["secrets"]["a"];
  // The temporary stream closes at the end of this statement, so the changed file is complete
  // before the store reads it.
  std::ofstream(store.sealed_file(), std::ios::trunc) << document.dump();
  // The misplaced seal is an error rather than an absent value, and it does not keep "a" from
  // opening.
  EXPECT_FALSE(store.get("b"));
  EXPECT_EQ(store.get("a")->value_or(""), "secret-a");

  // A damaged key is replaced, and what was sealed under the old one is gone.
  std::ofstream(store.key_file(), std::ios::trunc) << "short";
  // Five bytes are not a usable key. The read succeeds without a value and leaves a new 32-byte
  // key, in contrast to the error for a single bad seal above.
  auto after = store.get("a");
  ASSERT_TRUE(after) << after.error();
  EXPECT_FALSE(after->has_value());
  EXPECT_EQ(std::filesystem::file_size(store.key_file()), 32u);
}

TEST(SecretVault, RefusesBadNamesAndOversizedValues) {
  TempDir dir;
  // The null second store means there is nothing earlier to move values from.
  SecretVault vault(std::make_unique<SealedFileStore>(dir.path() / "s"), nullptr);
  for (const std::string& name :
       std::vector<std::string>{"", "a b", "a%b", std::string(129, 'a'), "a\nb"})
    EXPECT_FALSE(vault.put(name, "v")) << name;
  EXPECT_TRUE(vault.put(std::string(128, 'a'), "v"));
  // The limit itself is allowed: kMaxSecretBytes passes and one byte more is refused, just as
  // names may have 128 characters but not 129.
  EXPECT_FALSE(vault.put("big", std::string(lumo::secrets::kMaxSecretBytes + 1, 'x')));
  EXPECT_TRUE(vault.put("big", std::string(lumo::secrets::kMaxSecretBytes, 'x')));
}

TEST(SecretVault, MovesAValueOfTheEarlierStoreOnFirstRead) {
  TempDir dir;
  // The vault takes ownership below. This raw pointer stays only to look into the earlier store
  // afterwards and is valid as long as the vault lives.
  auto* earlier = new SealedFileStore(dir.path() / "earlier");
  ASSERT_TRUE(earlier->put("t", "old-token"));
  SecretVault vault(std::make_unique<SealedFileStore>(dir.path() / "now"),
                    std::unique_ptr<SealedFileStore>(earlier));
  // The current store has no "t" yet, so the value comes from the earlier one, is written to the
  // current one and is then removed from its old place.
  EXPECT_EQ(vault.get("t")->value_or(""), "old-token");
  EXPECT_FALSE(earlier->get("t")->has_value());
  // A fresh store on the same folder shows that the value reached the disk and not just the
  // vault's memory.
  SealedFileStore now(dir.path() / "now");
  EXPECT_EQ(now.get("t")->value_or(""), "old-token");
}

}  // namespace
