/*
 * Exercises the two attachment downloads against a loopback HTTP server, and the saving of base64
 * content without one, with a temporary directory as the Downloads folder. In the DownloadTest
 * fixture a request goes from download through download_into to download_attachment_file, whose
 * hooks come from a Recorder that notes pauses and log lines and resumes at once. Retries
 * therefore run without real waiting, and the answer is there when the call returns. Tests then
 * compare that answer with three other views: the requests the server saw, the files left in the
 * folder, and the recorded lines.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "downloads/downloads_atomic_writer.h"
#include "downloads/downloads_attachment_file.h"
#include "downloads/downloads_attachment_to_downloads.h"
#include "downloads/downloads_folder.h"
#include "downloads/downloads_generated_file.h"
#include "loopback_server.h"
#include "lumo/base64.h"
#include "lumo/framework/app.h"
#include "temp_dir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::LoopbackServer;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// What a download did besides its answer: the pauses it asked for (each resumed at once) and its
// log lines.
struct Recorder {
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<std::pair<logging::Level, std::string>> lines;
  // Guards both lists while the hooks append. The readers below take no lock, so call them once
  // the download has answered.
  std::mutex lock;

  // The hooks capture this, so the Recorder has to outlive any download that still holds them.
  downloads::AttachmentDownloadHooks hooks() {
    return {[this](std::chrono::milliseconds pause, const std::function<void()>& resume) {
              {
                // The inner block releases the lock before resume is called. Resuming runs the
                // next attempt on this same thread, which logs and may pause again, and locking a
                // std::mutex twice from one thread would hang.
                std::lock_guard guard(lock);
                pauses.push_back(pause);
              }
              resume();
            },
            [this](logging::Level level, const std::string& line) {
              std::lock_guard guard(lock);
              lines.emplace_back(level, line);
            }};
  }
  [[nodiscard]] std::string all_lines() const {
    std::string text;
    for (const auto& [level, line] : lines)
      text += line + "\n";
    return text;
  }
  // Counts lines by substring, so an event whose name merely begins with the given text is counted
  // too.
  [[nodiscard]] std::size_t count(const std::string& event) const {
    std::size_t n = 0;
    for (const auto& [level, line] : lines)
      n += line.find("event=" + event) != std::string::npos ? 1 : 0;
    return n;
  }
};

// The mask drops the file type and keeps the permission, set-id and sticky bits. The struct starts
// zeroed, so a path that cannot be read gives 0 and fails a comparison with 0600 or 0700.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class DownloadTest : public ::testing::Test {
 protected:
  // Under a umask of 022 an ordinary new file would be 0644 and a folder 0755. The checks for 0600
  // and 0700 thus show that the download code narrows the modes itself.
  void SetUp() override {
    ::umask(022);
    auto& s = server.server();
    // The body repeats the captured part of the path, which lets a test tell which URL a saved
    // file came from.
    s.Get(R"(/files/(.*))", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("content of " + request.matches[1].str(), "application/octet-stream");
    });
    s.Get("/missing",
          [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    s.Get("/busy",
          [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
    s.Get("/flaky", [this](const httplib::Request&, httplib::Response& response) {
      // The first call answers 429 and later ones succeed, so a download of this route needs
      // exactly one retry.
      if (++flaky_calls == 1) {
        response.status = 429;
        return;
      }
      response.set_content("second time lucky", "text/plain");
    });
    s.Get("/cut-short/report.pdf", [](const httplib::Request&, httplib::Response& response) {
      // Announces 100000 bytes but sends 12 and then returns false, which ends the connection. The
      // client sees a good status followed by a body shorter than promised.
      response.set_content_provider(100000, "application/pdf",
                                    [](size_t, size_t, httplib::DataSink& sink) {
                                      sink.write("%PDF-partial", 12);
                                      return false;
                                    });
    });
    s.Get("/empty.txt", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("", "text/plain");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/files/moved.bin", 302);
    });
    server.start();
  }

  fs::path attachments() const { return downloads::attachments_dir(downloads.path()); }

  Result<std::string> download(const std::string& url,
                               std::optional<std::string> name = std::nullopt) {
    return download_into(url, name, downloads.path());
  }

  // The answer of a download whose pauses resume at once, so it comes before this returns.
  Result<std::string> download_into(const std::string& url, std::optional<std::string> name,
                                    const Result<fs::path>& folder) {
    // Stays empty if the callback did not run, which turns into a plain "no answer" error below.
    // The callback writes to this local by reference, so hooks that answer after the call returns
    // cannot be used here.
    std::optional<Result<std::string>> answer;
    downloads::download_attachment_file(url, name, folder, recorder.hooks(),
                                        [&answer](Result<std::string> saved) { answer = saved; });
    return answer ? std::move(*answer) : fail(std::string("no answer"));
  }

  LoopbackServer server;
  TempDir downloads;
  Recorder recorder;
  // Atomic because the server runs its handlers on threads of its own.
  std::atomic<int> flaky_calls{0};
};

TEST_F(DownloadTest, SavesTheBodyUnderTheUrlName) {
  auto saved = download(server.url("/files/b.pdf?sig=secret#frag"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (attachments() / "b.pdf").string());
  EXPECT_EQ(read_file(*saved), "content of b.pdf");
  // Only the user reads what was saved, like the database.
  EXPECT_EQ(mode_of(*saved), 0600u);
  // Both levels that the application creates are closed to others, the attachments folder and the
  // one above it.
  EXPECT_EQ(mode_of(attachments()), 0700u);
  EXPECT_EQ(mode_of(attachments().parent_path()), 0700u);
  // One request proves that success at the first attempt causes no further traffic.
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.find("User-Agent")->second, "LumoDesktop/attachment-download");
  EXPECT_EQ(recorder.count("start"), 1u);
  EXPECT_EQ(recorder.count("success"), 1u);
  EXPECT_NE(recorder.all_lines().find("fileName=b.pdf urlLength="), std::string::npos);
  EXPECT_TRUE(recorder.pauses.empty());
}

TEST_F(DownloadTest, GivenNameIsSanitised) {
  auto saved = download(server.url("/files/x.bin"), "  ../a:b?.txt. ");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(fs::path(*saved).filename(), "_a_b_.txt");
  // Listing the whole folder shows two things: the "../" did not lead the file elsewhere, and no
  // temporary file was left beside it.
  EXPECT_EQ(entries(attachments()), std::vector<std::string>{"_a_b_.txt"});
}

TEST_F(DownloadTest, NeverOverwritesAnExistingFile) {
  // With the plain name and number 1 both taken, the search has to go on to number 2.
  write_file(attachments() / "report.pdf", "old");
  write_file(attachments() / "report (1).pdf", "older");
  auto saved = download(server.url("/files/whatever"), "report.pdf");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(fs::path(*saved).filename(), "report (2).pdf");
  EXPECT_EQ(read_file(attachments() / "report.pdf"), "old");
  EXPECT_EQ(read_file(attachments() / "report (1).pdf"), "older");
}

TEST_F(DownloadTest, NotFoundIsTriedOnce) {
  // The URL's own name is "missing", so this file sits where the download would go. It must be
  // neither replaced nor deleted by the failure.
  write_file(attachments() / "missing", "kept");
  auto saved = download(server.url("/missing"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "下载失败，HTTP 状态码: 404 Not Found");
  EXPECT_EQ(server.count("/missing"), 1u);
  EXPECT_TRUE(recorder.pauses.empty());
  EXPECT_EQ(entries(attachments()), std::vector<std::string>{"missing"});
  EXPECT_EQ(read_file(attachments() / "missing"), "kept");
  // Attempt 1 of 3 shows that the status ended the download and not the limit on attempts.
  EXPECT_NE(recorder.all_lines().find("event=http-failed attempt=1 maxAttempts=3 host=127.0.0.1:"),
            std::string::npos);
}

TEST_F(DownloadTest, ServiceUnavailableIsTriedThreeTimesWithGrowingPauses) {
  auto saved = download(server.url("/busy"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "下载失败，HTTP 状态码: 503 Service Unavailable");
  EXPECT_EQ(server.count("/busy"), 3u);
  using std::chrono::milliseconds;
  // Pauses lie between attempts: 300 ms after the first, 600 ms after the second, and none after
  // the third, since nothing follows it.
  EXPECT_EQ(recorder.pauses, (std::vector<milliseconds>{milliseconds(300), milliseconds(600)}));
  EXPECT_EQ(recorder.count("http-failed"), 3u);
  EXPECT_TRUE(entries(attachments()).empty());
}

TEST_F(DownloadTest, RetriedStatusThenSuccess) {
  auto saved = download(server.url("/flaky"), "flaky.txt");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(*saved), "second time lucky");
  EXPECT_EQ(server.count("/flaky"), 2u);
  // A 429 counts as temporary, like the 503 above, and costs a single pause here.
  EXPECT_EQ(recorder.pauses,
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300)}));
}

// The application's own pause: a timer, then the next attempt on the blocking pool of an
// application (never run, its pools are live).
TEST_F(DownloadTest, TheApplicationsPauseResumesOnItsPools) {
  const framework::App app;
  // The callback keeps its own share of the promise, so a late answer still has somewhere to go if
  // this test has already returned. The shared pointer also makes the lambda copyable, which a
  // std::promise captured by value would not allow.
  auto answer = std::make_shared<std::promise<Result<std::string>>>();
  auto answered = answer->get_future();
  downloads::download_attachment_file(
      server.url("/flaky"), "flaky.txt", downloads.path(),
      downloads::default_attachment_hooks(app.handle()),
      [answer](Result<std::string> saved) { answer->set_value(std::move(saved)); });
  // The limit turns a lost resume into a failure instead of a hang; the expected wait is one short
  // pause.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto saved = answered.get();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(*saved), "second time lucky");
  EXPECT_EQ(server.count("/flaky"), 2u);
}

TEST_F(DownloadTest, PartialFileIsRemoved) {
  // The name is already taken, so cleaning up after a broken transfer must delete the attempt's
  // own file and not the one that gave the name.
  write_file(attachments() / "report.pdf", "existing");
  auto saved = download(server.url("/cut-short/report.pdf"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("写入文件失败: ")) << saved.error();
  // A body that breaks off is retried like a temporary status, although the server had answered
  // 200.
  EXPECT_EQ(server.count("/cut-short/report.pdf"), 3u);
  EXPECT_EQ(recorder.count("write-file-failed"), 3u);
  EXPECT_EQ(recorder.pauses.size(), 2u);
  // Only the file that was there before remains, untouched.
  EXPECT_EQ(entries(attachments()), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(read_file(attachments() / "report.pdf"), "existing");
}

TEST_F(DownloadTest, EmptyBodyGivesAnEmptyFile) {
  auto saved = download(server.url("/empty.txt"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(fs::exists(*saved));
  // An empty body is a success in its own right: the file must exist even though no byte was
  // written.
  EXPECT_EQ(fs::file_size(*saved), 0u);
}

TEST_F(DownloadTest, FollowsRedirects) {
  auto saved = download(server.url("/moved"), "moved.bin");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(*saved), "content of moved.bin");
}

// The scheme cannot be used, so there is neither a connection nor a status, yet it is handled as a
// request failure and retried. The log may name host and port, but nothing from the path or the
// query.
TEST_F(DownloadTest, UnusableSchemeFailsAfterThreeAttemptsAndLogsOnlyTheHost) {
  auto saved = download("ftp://127.0.0.1:9/private/dir/file.txt?token=abc");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with(
      "下载失败: request error host=127.0.0.1:9 timeout=false connect=false status=none detail="))
      << saved.error();
  EXPECT_EQ(recorder.count("request-failed"), 3u);
  EXPECT_EQ(recorder.pauses.size(), 2u);
  const std::string log = recorder.all_lines();
  EXPECT_EQ(log.find("private"), std::string::npos) << log;
  EXPECT_EQ(log.find("token"), std::string::npos) << log;
}

TEST_F(DownloadTest, RefusedConnectionIsAConnectError) {
  LoopbackServer closed;
  // Starting and stopping a server yields a port that was just given up, so the connection is
  // refused.
  closed.start();
  const std::string url = closed.url("/secret/path?token=abc");
  closed.stop();
  auto saved = download(url);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("connect=true"), std::string::npos) << saved.error();
  EXPECT_EQ(recorder.all_lines().find("secret"), std::string::npos);
}

TEST_F(DownloadTest, BlankUrlAndMissingFolder) {
  auto blank = download("  \t ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "下载地址不可为空");
  EXPECT_EQ(recorder.count("missing-url"), 1u);

  // A failed folder lookup is handed in as a Result, and its text ends up behind the download's
  // own prefix.
  auto no_folder =
      download_into(server.url("/files/a"), std::nullopt, fail(std::string("no home directory")));
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "获取下载目录失败: no home directory");

  // A regular file with the folder's name makes creating the directory fail.
  write_file(downloads.path() / "LumoDesktop", "a file where the folder should be");
  auto blocked = download(server.url("/files/a"));
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("创建下载目录失败: ")) << blocked.error();
}

// ---- download_attachment_to_downloads and the atomic writer -------------------------------

TEST_F(DownloadTest, ToDownloadsDecodesTheUrlName) {
  struct Case {
    std::string path;
    std::string saved;
  };
  // The name is decoded for saving, an extensionless one gives way to attachment.bin, and the
  // malformed "%zz" is kept as text.
  for (const Case& c :
       std::vector<Case>{{"/files/%E6%8A%A5%E5%91%8A.txt", "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
                         {"/files/noext", "attachment.bin"},
                         {"/files/a%zz.txt", "a%zz.txt"}}) {
    auto file = downloads::download_attachment_to_downloads(server.url(c.path), std::nullopt,
                                                            downloads.path());
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->file_name, c.saved);
    EXPECT_EQ(file->path, (attachments() / c.saved).string());
    EXPECT_TRUE(fs::exists(attachments() / c.saved)) << c.saved;
  }
  EXPECT_EQ(read_file(attachments() / "\xE6\x8A\xA5\xE5\x91\x8A.txt"),
            "content of \xE6\x8A\xA5\xE5\x91\x8A.txt");
}

TEST_F(DownloadTest, ToDownloadsReplacesOnlyWhenComplete) {
  // This function replaces a file of the same name, where download_attachment_file would pick a
  // numbered one. The old content therefore has to survive until the new content is complete.
  const fs::path target = attachments() / "doc.txt";
  write_file(target, "old");
  ::chmod(target.c_str(), 0600);
  auto failed = downloads::download_attachment_to_downloads(server.url("/missing"), "doc.txt",
                                                            downloads.path());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "下载安装包失败：HTTP status 404 Not Found");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entries(attachments()), std::vector<std::string>{"doc.txt"});

  // Here some bytes do arrive before the failure. The target still holds the old text, and the
  // partial temporary file is gone.
  auto cut = downloads::download_attachment_to_downloads(server.url("/cut-short/report.pdf"),
                                                         "doc.txt", downloads.path());
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("写入安装包失败：")) << cut.error();
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entries(attachments()), std::vector<std::string>{"doc.txt"});

  // A stale temporary file from an earlier run is cleared first.
  write_file(attachments() / "doc.txt.download", "stale");
  auto done = downloads::download_attachment_to_downloads(server.url("/files/new"), "doc.txt",
                                                          downloads.path());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(target), "content of new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(target.parent_path()), 0700u);
  EXPECT_EQ(entries(attachments()), std::vector<std::string>{"doc.txt"});
  // The JSON form uses the key fileName for the field file_name.
  EXPECT_EQ(lumo::Json(*done), (lumo::Json{{"path", target.string()}, {"fileName", "doc.txt"}}));
}

// Callers receive these texts as they are. Two of the prefixes end in a full-width colon, unlike
// those of download_attachment_file, so the two sets are not interchangeable.
TEST_F(DownloadTest, ToDownloadsTexts) {
  auto blank = downloads::download_attachment_to_downloads("   ", std::nullopt, downloads.path());
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "下載地址不可為空");
  auto no_folder = downloads::download_attachment_to_downloads(
      server.url("/files/a.txt"), std::nullopt, fail(std::string("x")));
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "获取下载目录失败：x");
  auto refused = downloads::download_attachment_to_downloads("ftp://127.0.0.1:9/a.txt",
                                                             std::nullopt, downloads.path());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("下载安装包失败：")) << refused.error();
}

// ---- save_generated_file_to_downloads -------------------------------------------------------

TEST(GeneratedFile, SavesDecodedBytesIntoTheRightFolder) {
  TempDir downloads;
  ::umask(022);
  // The length is given because the data contains a zero byte, at which a plain C string would
  // stop: eight bytes, the zero, and one more make 10.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\x01", 10);
  // Whitespace around the encoded text must be removed before decoding.
  const std::string encoded = "  " + base64_encode(png) + "\n";
  const fs::path root = downloads.path() / "LumoDesktop";

  auto plain = downloads::save_generated_file_to_downloads(encoded, "qr.png", std::nullopt,
                                                           downloads.path());
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, (root / "qr.png").string());
  EXPECT_EQ(read_file(root / "qr.png"), png);
  EXPECT_EQ(mode_of(root / "qr.png"), 0600u);
  EXPECT_EQ(mode_of(root), 0700u);

  // Saving the same name again numbers the new file and does not replace the first.
  auto again = downloads::save_generated_file_to_downloads(encoded, "qr.png", std::nullopt,
                                                           downloads.path());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, (root / "qr (1).png").string());

  // An empty folder name is not the same as none: none saves directly into the root, an empty one
  // into "generated". A missing file name becomes download.bin.
  auto blank_folder =
      downloads::save_generated_file_to_downloads(encoded, std::nullopt, "", downloads.path());
  ASSERT_TRUE(blank_folder) << blank_folder.error();
  EXPECT_EQ(*blank_folder, (root / "generated" / "download.bin").string());

  // The folder name is cleaned like a file name: "../cards" loses its dots and its slash becomes
  // an underscore, so the result stays below the root.
  auto named_folder =
      downloads::save_generated_file_to_downloads(encoded, "a.png", "../cards", downloads.path());
  ASSERT_TRUE(named_folder) << named_folder.error();
  EXPECT_EQ(*named_folder, (root / "_cards" / "a.png").string());
}

// Folders an earlier version made open to everyone are closed on the next save; the Downloads
// folder itself stays as the user has it.
TEST(GeneratedFile, ClosesTheApplicationsOpenFolders) {
  TempDir downloads;
  ::umask(022);
  const fs::path root = downloads.path() / "LumoDesktop";
  fs::create_directories(root / "cards");
  // These calls set exact bits whatever the umask is, so the folders really start out open.
  fs::permissions(downloads.path(), fs::perms(0755));
  fs::permissions(root, fs::perms(0755));
  fs::permissions(root / "cards", fs::perms(0777));
  auto saved = downloads::save_generated_file_to_downloads(base64_encode("x"), "a.bin", "cards",
                                                           downloads.path());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(mode_of(downloads.path()), 0755u);
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "cards"), 0700u);
  EXPECT_EQ(mode_of(*saved), 0600u);
}

TEST(GeneratedFile, RefusalTexts) {
  TempDir downloads;
  struct Case {
    std::optional<std::string> content;
    std::string error;
  };
  // The fourth text has 7 characters, not a multiple of four. In the last one, "h" stands for 33,
  // binary 100001; with two padding signs its low four bits must be zero, and they are not. The
  // message gives its character code, 104, and its zero-based position, 5.
  for (const Case& c :
       std::vector<Case>{{std::nullopt, "文件内容不可为空"},
                         {"", "文件内容不可为空"},
                         {" \n ", "文件内容不可为空"},
                         {"Zm9vYg=", "文件内容格式无效: Invalid input length"},
                         {"Zm9vYh==", "文件内容格式无效: Invalid last symbol 104, offset 5."}}) {
    auto saved = downloads::save_generated_file_to_downloads(c.content, "a.bin", std::nullopt,
                                                             downloads.path());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error);
  }
  // The content is valid here, so the folder's error is the one that comes through.
  auto no_folder = downloads::save_generated_file_to_downloads("Zm9v", "a.bin", std::nullopt,
                                                               fail(std::string("x")));
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "获取下载目录失败: x");
  // The refusals above happen before any folder is created.
  EXPECT_TRUE(entries(downloads.path()).empty());
}

}  // namespace
}  // namespace lumo
