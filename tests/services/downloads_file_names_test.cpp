/*
 * Checks how a URL or a caller's text becomes a file name, how a free path is picked for that
 * name, and how URLs are cut down to a host for messages. The text tests run tables of exact
 * outputs with EXPECT, so a wrong row is reported and the remaining rows still run. The path tests
 * work in a temporary directory because their answers depend on what exists there:
 * dedupe_download_path proposes a path, and create_new_download_file then has to claim it.
 */
#include <gtest/gtest.h>

#include "downloads/downloads_atomic_writer.h"
#include "downloads/downloads_file_names.h"
#include "downloads/downloads_free_names.h"
#include "temp_dir.h"

namespace lumo {
namespace {

using downloads::attachment_file_name;
using downloads::decode_url_component;
using downloads::dedupe_download_path;
using downloads::infer_filename_from_url;
using downloads::redact_urls;
using downloads::sanitize_attachment_file_name;
using downloads::sanitize_download_filename;
using downloads::summarize_remote_host;
using testing::TempDir;
using testing::write_file;

struct TextCase {
  std::string in;
  std::string out;
};

TEST(InferFilenameFromUrl, Table) {
  const std::vector<TextCase> cases = {
      {"https://cdn.example/files/b.pdf?sig=1#top", "b.pdf"},
      {"https://cdn.example/files/", "attachment.bin"},
      {"https://cdn.example", "cdn.example"},
      {"https://cdn.example/a%20b.txt", "a%20b.txt"},
      {"https://cdn.example/x/a:b.txt", "a_b.txt"},
      {"https://cdn.example/x/...", "attachment.bin"},
      {"https://cdn.example/x/  ?q", "attachment.bin"},
      {"no-slashes.txt", "no-slashes.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(infer_filename_from_url(c.in), c.out) << c.in;
}

// Dots and whitespace are trimmed from the ends together, so " . .. . " leaves nothing and the
// fallback is used. Trimming comes before replacement: U+0085 vanishes at the end of a name but
// turns into one underscore in the middle. The fallback is returned as given, even with dots
// around it.
TEST(SanitizeDownloadFilename, Table) {
  struct Case {
    std::optional<std::string> preferred;
    std::string fallback;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"  ../a:b?.txt. ", "x.bin", "_a_b_.txt"},
      {" . .. . ", "from-url.pdf", "from-url.pdf"},
      {"", "from-url.pdf", "from-url.pdf"},
      {"   ", "from-url.pdf", "from-url.pdf"},
      {std::nullopt, "from-url.pdf", "from-url.pdf"},
      {"報告 2024.pdf", "x", "報告 2024.pdf"},
      {"a\"*<>|\\b", "x", "a______b"},
      {std::string("tab\tnul") + '\0' + "del\x7f" + "c1\xC2\x85" + "x", "x", "tab_nul_del_c1_x"},
      {"trailing next-line\xC2\x85", "x", "trailing next-line"},
      {"\xE3\x80\x80wide space\xE3\x80\x80", "x", "wide space"},
      {"...", "..fallback..", "..fallback.."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sanitize_download_filename(c.preferred, c.fallback), c.out) << c.out;
}

// Whitespace is trimmed first and dots second, in one pass each. So " . report . " becomes ".
// report ." and then " report ", keeping the inner spaces that sanitize_download_filename would
// remove.
TEST(SanitizeAttachmentFileName, Table) {
  const std::vector<TextCase> cases = {
      {"report.pdf", "report.pdf"}, {"  ../a:b?.txt. ", "_a_b_.txt"}, {"...", "attachment.bin"},
      {"", "attachment.bin"},       {" . report . ", " report "},     {"a/b\\c", "a_b_c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sanitize_attachment_file_name(c.in), c.out) << c.in;
}

// Malformed or incomplete escapes stay as text, a byte that is not valid UTF-8 becomes U+FFFD, and
// a plus sign is not read as a space.
TEST(DecodeUrlComponent, Table) {
  const std::vector<TextCase> cases = {
      {"%E6%8A%A5%E5%91%8A.txt", "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
      {"%e6%8a%a5", "\xE6\x8A\xA5"},
      {"100%", "100%"},
      {"a%zz.txt", "a%zz.txt"},
      {"a%2", "a%2"},
      {"%FF.txt", "\xEF\xBF\xBD.txt"},
      {"a+b", "a+b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_url_component(c.in), c.out) << c.in;
}

// A given name wins unless it sanitises to nothing or is just the default attachment.bin. A name
// from the URL needs an extension, and it is decoded before it is sanitised:
// "..%2F..%2Fetc%2Fpasswd.txt" becomes "../../etc/passwd.txt", loses its leading dots, and has its
// slashes replaced.
TEST(AttachmentFileName, Table) {
  struct Case {
    std::string url;
    std::optional<std::string> name;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"https://h/f/%E6%8A%A5%E5%91%8A.txt", std::nullopt, "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
      {"https://h/f/noext", std::nullopt, "attachment.bin"},
      {"https://h/f/a%zz.txt", std::nullopt, "a%zz.txt"},
      {"https://h/f/b.pdf?x=1#y", std::nullopt, "b.pdf"},
      {"https://h/f/b.pdf#y?x", std::nullopt, "b.pdf"},
      {"https://h/f/..%2F..%2Fetc%2Fpasswd.txt", std::nullopt, "_.._etc_passwd.txt"},
      {"https://h/f/b.pdf", "given.doc", "given.doc"},
      {"https://h/f/b.pdf", "...", "b.pdf"},
      {"https://h/f/b.pdf", "attachment.bin", "b.pdf"},
      {"https://h/", std::nullopt, "attachment.bin"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(attachment_file_name(c.url, c.name), c.out) << c.url;
}

// A name without an extension gets ".tmp" before ".download". The leading dot of ".profile" does
// not start an extension.
TEST(TemporaryDownloadPath, Table) {
  const std::vector<TextCase> cases = {
      {"/d/setup.dmg", "/d/setup.dmg.download"},
      {"/d/README", "/d/README.tmp.download"},
      {"/d/a.tar.gz", "/d/a.tar.gz.download"},
      {"/d/.profile", "/d/.profile.tmp.download"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(downloads::temporary_download_path(c.in).string(), c.out) << c.in;
}

TEST(DedupeDownloadPath, NumbersBeforeTheLastExtension) {
  TempDir dir;
  const auto& d = dir.path();
  EXPECT_EQ(dedupe_download_path(d / "report.pdf"), d / "report.pdf");
  write_file(d / "report.pdf", "1");
  write_file(d / "report (1).pdf", "2");
  EXPECT_EQ(dedupe_download_path(d / "report.pdf"), d / "report (2).pdf");
  write_file(d / "archive.tar.gz", "x");
  // Just the last extension is split off, so the number lands between ".tar" and ".gz".
  EXPECT_EQ(dedupe_download_path(d / "archive.tar.gz"), d / "archive.tar (1).gz");
  write_file(d / "README", "x");
  EXPECT_EQ(dedupe_download_path(d / "README"), d / "README (1)");
  // A dangling link counts as taken: exclusive creation would refuse it.
  std::filesystem::create_symlink(d / "nowhere", d / "link.txt");
  EXPECT_EQ(dedupe_download_path(d / "link.txt"), d / "link (1).txt");
}

TEST(DedupeDownloadPath, AllNamesTakenNeverOverwrites) {
  TempDir dir;
  const auto& d = dir.path();
  write_file(d / "full.txt", "original");
  for (int n = 1; n <= 999; ++n)
    write_file(d / ("full (" + std::to_string(n) + ").txt"), "x");
  // The proposed path is not checked, because the guarantee lies in the creation: with 1 to 999
  // used up it must fail and leave the existing file alone.
  const auto chosen = dedupe_download_path(d / "full.txt");
  auto created = downloads::create_new_download_file(chosen);
  ASSERT_FALSE(created);
  EXPECT_EQ(testing::read_file(d / "full.txt"), "original");
}

// Both calls ask for the same path, as two downloads would after deduping at the same moment. The
// second finds it taken and moves on, so callers must use the returned path and not the one they
// asked for.
TEST(CreateNewDownloadFile, TakesTheNextFreeNameWhenRaced) {
  TempDir dir;
  const auto& d = dir.path();
  auto first = downloads::create_new_download_file(d / "same.txt");
  auto second = downloads::create_new_download_file(d / "same.txt");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(first->path, d / "same.txt");
  EXPECT_EQ(second->path, d / "same (1).txt");
}

// User information is dropped and the port is kept; a missing scheme is accepted, and an empty
// host reads unknown-host.
TEST(SummarizeRemoteHost, Table) {
  const std::vector<TextCase> cases = {
      {"https://cdn.example/a/b?c", "cdn.example"},
      {"http://user:pw@cdn.example:8080/a", "cdn.example:8080"},
      {"https://cdn.example?x", "cdn.example"},
      {"https://cdn.example#x", "cdn.example"},
      {"cdn.example/a", "cdn.example"},
      {"https:///path", "unknown-host"},
      {"", "unknown-host"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summarize_remote_host(c.in), c.out) << c.in;
}

// A URL ends at whitespace, a quote or a closing parenthesis, so the surrounding text survives.
// Host and port stay, while path and query are replaced together. Schemes other than http and
// https are left untouched.
TEST(RedactUrls, Table) {
  const std::vector<TextCase> cases = {
      {"error sending request for url (https://cdn.example/secret/path?token=abc)",
       "error sending request for url (https://cdn.example/[redacted])"},
      {"a http://h:1/x b https://k/y?z", "a http://h:1/[redacted] b https://k/[redacted]"},
      {"'https://q/a','http://r/b';", "'https://q/[redacted]','http://r/[redacted]';"},
      {"\"https://q/a\"", "\"https://q/[redacted]\""},
      {"https://", "https://unknown-host/[redacted]"},
      {"no urls here", "no urls here"},
      {"ftp://h/x stays", "ftp://h/x stays"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact_urls(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lumo
