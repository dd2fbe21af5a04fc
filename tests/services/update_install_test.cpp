// The update download and install against a real .deb served from loopback. pkexec and the
// system's opener are the stand-ins in fake_bin/ (first on PATH for this test): the install
// goes into a dpkg root inside the test's folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "desktop_update/update_install.h"
#include "desktop_update/update_package.h"
#include "desktop_update/update_version.h"
#include "downloads/downloads_atomic_writer.h"
#include "loopback_server.h"
#include "temp_dir.h"

namespace lumo::desktop_update {
namespace {
namespace fs = std::filesystem;

// Success is the empty string; a failure is text starting with "failed", which build_deb returns
// in place of the package bytes.
std::string run(const std::string& command) {
  return std::system(command.c_str()) == 0 ? "" : "failed: " + command;
}

// A package named `package` at version 5.1.17 whose executable leaves a mark when it runs.
std::string build_deb(const fs::path& dir, const std::string& package) {
  // The package name is part of both the tree and the .deb name, so two packages can be built in
  // one directory.
  const fs::path tree = dir / ("tree-" + package);
  testing::write_file(tree / "DEBIAN" / "control",
                      "Package: " + package +
                          "\nVersion: 5.1.17\nArchitecture: all\n"
                          "Maintainer: Lumo <dev@lumo.test>\nDescription: desktop client\n");
  testing::write_file(tree / "usr" / "bin" / "lumo-desktop",
                      "#!/bin/sh\ntouch \"$(dirname \"$0\")/../../started\"\n");
  fs::permissions(tree / "usr" / "bin" / "lumo-desktop",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const fs::path deb = dir / (package + ".deb");
  if (auto error = run("dpkg-deb --root-owner-group --build '" + tree.string() + "' '" +
                       deb.string() + "' >/dev/null");
      !error.empty())
    return error;
  return testing::read_file(deb);
}

// A newline ends a line rather than starting another: "a\nb\n" gives "a" and "b", and "a\nb" gives
// the same.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// The event of each line of the update log, in order.
std::vector<std::string> events(const fs::path& log) {
  std::vector<std::string> out;
  for (const auto& line : lines(testing::read_file(log))) {
    const auto at = line.find(" event=");
    // The 7 is the length of " event=". The name runs to the next space; on a line without further
    // fields the search finds none and substr stops at the end of the line. Each line is expected
    // to contain " event=".
    out.push_back(line.substr(at + 7, line.find(' ', at + 7) - at - 7));
  }
  return out;
}

// The install goes on after the update call has returned, so its log lines have to be polled for:
// up to 400 rounds of 50 ms, about 20 seconds. A log that does not exist yet reads as empty and
// simply costs a round.
bool wait_for_event(const fs::path& log, const std::string& event) {
  for (int i = 0; i < 400; ++i) {
    for (const auto& seen : events(log)) {
      if (seen == event)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Gives each test its own folder, server, dpkg root and update environment, while the two packages
// are built once for the suite because they are only read. A test calls update() and then judges
// the outcome by the returned result, the log, the exit count and the files left in the folder.
class UpdateInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that TearDownTestSuite decides when the directory goes, instead of
    // leaving it to static destruction at exit.
    s_debs = new testing::TempDir;
    s_ours = build_deb(s_debs->path(), "lumo-desktop");
    s_foreign = build_deb(s_debs->path(), "someone-else");
  }
  static void TearDownTestSuite() { delete s_debs; }

  void SetUp() override {
    // dpkg expects its database directories and a status file to be there before it installs into
    // a root; the empty status file means that no package is installed yet.
    fs::create_directories(dir.path() / "root" / "var" / "lib" / "dpkg" / "updates");
    fs::create_directories(dir.path() / "root" / "var" / "lib" / "dpkg" / "info");
    testing::write_file(status_path(), "");
    serve("/dl/LumoDesktop-5.1.17.deb", s_ours);
    serve("/dl/other.deb", s_foreign);
    serve("/dl/text.deb", "just text, not a package");
    server.server().Get("/dl/away.deb", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("http://downloads.elsewhere.test/dl/LumoDesktop-5.1.17.deb");
    });
    // The routes are registered before the server starts, and the port is read only afterwards,
    // for the resolve entries.
    server.start();

    environment.log_dir = dir.path() / "logs";
    environment.cache_dir = dir.path() / "cache";
    environment.policy = UpdateUrlPolicy{{"updates.lumo.test"}, true};
    const std::string port = std::to_string(server.port());
    // Both host names lead to the loopback address on this port, so the tests do not depend on a
    // name server.
    environment.resolve = {"updates.lumo.test:" + port + ":127.0.0.1",
                           "downloads.elsewhere.test:" + port + ":127.0.0.1"};
    environment.identity = PackageIdentity{"/usr/bin/dpkg-deb", "lumo-desktop", "amd64"};
    // The installed executable is placed under the test's dpkg root, which is where the package's
    // usr/bin/lumo-desktop ends up.
    environment.installer =
        default_installer_settings((dir.path() / "root" / "usr" / "bin" / "lumo-desktop").string());
    environment.installer.sleep_seconds = 0;
    // The exit is only counted, so the test process lives on and can check the number: 1 after an
    // accepted package, 0 after a refused one.
    environment.schedule_exit = [this] { ++exits; };
  }

  void serve(const std::string& path, const std::string& body) {
    // The body is captured by value because the handler runs on later requests, when the caller's
    // string may be gone.
    server.server().Get(path, [body](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/vnd.debian.binary-package");
    });
  }

  [[nodiscard]] fs::path status_path() const {
    return dir.path() / "root" / "var" / "lib" / "dpkg" / "status";
  }
  [[nodiscard]] fs::path log() const { return dir.path() / "logs" / "update-install.log"; }
  [[nodiscard]] fs::path package(const std::string& name) const {
    return dir.path() / "cache" / "update" / name;
  }

  // The digest of what `body` is, as the version check gives it.
  std::string digest_of(const std::string& body) {
    // file_sha256 works on files, so the bytes go through a scratch file outside the cache folder,
    // overwritten on each call.
    const fs::path file = dir.path() / "digest-input";
    testing::write_file(file, body);
    return *file_sha256(file);
  }

  // Installs with the digest of our own package unless told otherwise.
  Result<downloads::DownloadedFile> update(const std::string& url) {
    // The digest is that of our package whatever the URL serves, so a test that downloads other
    // content has to pass its own digest.
    return update(url, digest_of(s_ours));
  }
  Result<downloads::DownloadedFile> update(const std::string& url,
                                           std::optional<std::string> sha256) {
    return download_and_open_update_installer(UpdateRequest{url, "5.1.17", std::move(sha256)},
                                              environment);
  }

  // A refused package: nothing kept, nothing scheduled, the refusal logged as download-failed.
  void expect_refused(const Result<downloads::DownloadedFile>& result, const std::string& text,
                      const std::string& name) {
    // ASSERT leaves only this helper, so after an unexpected success the calling test still
    // continues.
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(text)) << result.error();
    EXPECT_FALSE(fs::exists(package(name)));
    // The whole log is compared, so it must hold one attempt only; a test that makes several
    // removes the log in between.
    EXPECT_EQ(events(log()),
              (std::vector<std::string>{"command-start", "download-start", "download-failed"}));
    EXPECT_EQ(exits, 0);
    // The pkexec used here records its arguments in this file, so its absence shows that the
    // administrator's step was not reached.
    EXPECT_FALSE(fs::exists(dir.path() / "pkexec-argv"));
  }

  static inline testing::TempDir* s_debs = nullptr;
  static inline std::string s_ours;
  static inline std::string s_foreign;
  // Declared before the server and the environment, so it is destroyed after them and the folder
  // outlives both.
  testing::TempDir dir;
  testing::LoopbackServer server;
  UpdateEnvironment environment;
  int exits = 0;
};

TEST_F(UpdateInstallTest, InstallsThroughTheHelperAndStartsTheInstalledApp) {
  // A failed build leaves the error text in s_ours, which would otherwise be served as if it were
  // a package.
  ASSERT_FALSE(s_ours.starts_with("failed"));
  // Taken from the .deb on disk rather than from the bytes in memory, so the served copy is
  // checked against the built file.
  const std::string digest = *file_sha256(s_debs->path() / "lumo-desktop.deb");
  auto result = update(server.url("/dl/LumoDesktop-5.1.17.deb"), digest);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->file_name, "LumoDesktop-5.1.17.deb");
  EXPECT_EQ(result->path, package("LumoDesktop-5.1.17.deb").string());
  // The exit has been requested by the time the call returns, although the install itself may
  // still be running.
  EXPECT_EQ(exits, 1);
  // A package is read, never run.
  EXPECT_EQ(fs::status(result->path).permissions() & fs::perms::owner_exec, fs::perms::none);

  // Waiting for the last event first means the log is complete when the full list is compared and
  // its lines are picked by index.
  ASSERT_TRUE(wait_for_event(log(), "open-updated-app")) << testing::read_file(log());
  EXPECT_EQ(events(log()),
            (std::vector<std::string>{"command-start", "download-start", "download-success",
                                      "installer-launch-scheduled", "auto-install-start",
                                      "auto-install-success", "open-updated-app"}));
  const auto logged = lines(testing::read_file(log()));
  // The logged address has neither scheme nor port: a request to the loopback server appears as
  // host and path alone.
  EXPECT_NE(logged[0].find(" targetVersion=\"5.1.17\" fileName=\"LumoDesktop-5.1.17.deb\" "
                           "url=\"127.0.0.1/dl/LumoDesktop-5.1.17.deb\""),
            std::string::npos)
      << logged[0];
  EXPECT_NE(logged[2].find(" bytes=\"" + std::to_string(s_ours.size()) + "\""), std::string::npos);
  // Index 4 is the auto-install-start line, counting from command-start at 0.
  EXPECT_NE(logged[4].find(" installerTarget=\"/\" targetApp=\"" +
                           environment.installer.installed_executable + "\" package=\"" +
                           result->path + "\""),
            std::string::npos)
      << logged[4];
  EXPECT_NE(logged[6].find(" status=\"0\""), std::string::npos);

  // The administrator's step gets the digest and the package, and installs a copy of its own
  // that only root could reach.
  const std::string argv = testing::read_file(dir.path() / "pkexec-argv");
  EXPECT_TRUE(argv.starts_with("/bin/sh\n-c\n")) << argv;
  // Arguments are recorded one to a line. After the script given to "sh -c", the first operand
  // becomes $0, so lumo-desktop-install is the script's name, the digest is $1 and the package
  // path is $2.
  EXPECT_TRUE(argv.ends_with("\nlumo-desktop-install\n" + digest + "\n" + result->path + "\n"))
      << argv;
  const std::string installed_from = testing::read_file(dir.path() / "installed-from");
  EXPECT_TRUE(installed_from.starts_with("700 ")) << installed_from;
  EXPECT_TRUE(installed_from.ends_with("/package.deb\n")) << installed_from;
  // The downloaded path must not appear here: the install has to read the copy, since the file in
  // the cache can still change after the check.
  EXPECT_EQ(installed_from.find(result->path), std::string::npos) << installed_from;
  // The event can be logged before the started script has run its touch, so the mark gets up to
  // 100 rounds of 50 ms. The script climbs two levels from root/usr/bin, which puts the mark at
  // root/started.
  for (int i = 0; i < 100 && !fs::exists(dir.path() / "root" / "started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(dir.path() / "root" / "started"));

  // Ties the install to the version check: the status file dpkg has just written says 5.1.17,
  // which beats the running 5.1.16-26102914, so the packaged executable is chosen.
  VersionSources sources;
  sources.running_executable = "/opt/lumo/LumoDesktop";
  sources.running_version = "5.1.16";
  sources.running_build = "26102914";
  sources.dpkg_status = status_path();
  sources.package = "lumo-desktop";
  sources.packaged_executable = environment.installer.installed_executable;
  const auto installed = installed_desktop_version(sources);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->version, "5.1.17");
  EXPECT_EQ(installed->app_path, sources.packaged_executable);
}

TEST_F(UpdateInstallTest, RefusedPackagesAreNeverInstalled) {
  // This digest has the right length and only hex digits, so it passes the format check and is
  // refused only after the download, when it does not match.
  expect_refused(update(server.url("/dl/LumoDesktop-5.1.17.deb"), std::string(64, '0')),
                 "更新包校验失败：", "LumoDesktop-5.1.17.deb");
}

TEST_F(UpdateInstallTest, ForeignPackageIsRefused) {
  // The digest is the right one for these bytes, so the checksum passes and the package name alone
  // causes the refusal.
  expect_refused(update(server.url("/dl/other.deb"), digest_of(s_foreign)),
                 "更新包不是本应用的安装包：Package someone-else", "other.deb");
}

TEST_F(UpdateInstallTest, TextNamedDebIsRefused) {
  // Again the digest matches, which takes the file as far as dpkg-deb, and the refusal carries
  // that tool's name.
  expect_refused(update(server.url("/dl/text.deb"), digest_of("just text, not a package")),
                 "更新包不是本应用的安装包：dpkg-deb", "text.deb");
}

TEST_F(UpdateInstallTest, AddressesOffTheListAreNeverContacted) {
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    std::string refused;
  };
  for (const auto& [url, refused] : {
           // a redirect to a host off the list
           Case{server.url("/dl/away.deb"), "downloads.elsewhere.test/dl/LumoDesktop-5.1.17.deb"},
           // a listed host, but without encryption
           Case{"http://updates.lumo.test:" + port + "/dl/LumoDesktop-5.1.17.deb",
                "updates.lumo.test/dl/LumoDesktop-5.1.17.deb"},
           // encrypted, but not listed
           Case{"https://downloads.elsewhere.test:" + port + "/dl/LumoDesktop-5.1.17.deb",
                "downloads.elsewhere.test/dl/LumoDesktop-5.1.17.deb"},
       }) {
    std::error_code ignored;
    // expect_refused compares the whole log, so the lines of the previous case have to go first.
    fs::remove(log(), ignored);
    // The name comes from the requested URL and not from the redirect's target, so the first case
    // is looked up as away.deb.
    const auto name = url.ends_with("away.deb") ? "away.deb" : "LumoDesktop-5.1.17.deb";
    expect_refused(update(url), "更新地址不被允许：" + refused, name);
  }
  // Only the redirecting address itself was ever asked for.
  ASSERT_EQ(server.seen().size(), 1u);
  // Three attempts leave one request: the other two addresses are refused before a connection is
  // made, and the redirect is not followed.
  EXPECT_EQ(server.seen()[0].path, "/dl/away.deb");
}

TEST_F(UpdateInstallTest, FailedInstallOpensThePackage) {
  // The number in this file comes back as the status of the install, as the auto-install-failed
  // line below shows.
  testing::write_file(dir.path() / "fail-status", "126");
  auto result = update(server.url("/dl/LumoDesktop-5.1.17.deb"));
  // The result covers the download and the scheduling only, so it is a success even though the
  // install fails later; that failure is visible in the log alone.
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(wait_for_event(log(), "open-installer-fallback")) << testing::read_file(log());
  EXPECT_EQ(events(log()),
            (std::vector<std::string>{"command-start", "download-start", "download-success",
                                      "installer-launch-scheduled", "auto-install-start",
                                      "auto-install-failed", "open-installer-fallback"}));
  const auto logged = lines(testing::read_file(log()));
  EXPECT_NE(logged[5].find(" status=\"126\" fileName=\"LumoDesktop-5.1.17.deb\""),
            std::string::npos)
      << logged[5];
  EXPECT_NE(logged[5].find(" output=\"E: Sub-process _dpkg_ returned an error code (1)|a_b\""),
            std::string::npos)
      << logged[5];
  // This status belongs to opening the package, not to the install, whose 126 is on the line
  // before.
  EXPECT_NE(logged[6].find(" status=\"0\" fileName=\"LumoDesktop-5.1.17.deb\" package=\"" +
                           result->path + "\""),
            std::string::npos)
      << logged[6];
  // The opener receives the downloaded package as its only argument, so the user can still install
  // it by hand.
  EXPECT_EQ(testing::read_file(dir.path() / "opener-argv"), result->path + "\n");
  EXPECT_FALSE(fs::exists(dir.path() / "root" / "started"));
}

// Without the version check's digest, or with one that is no sha256, nothing is downloaded.
TEST_F(UpdateInstallTest, APackageWithoutItsDigestIsRefused) {
  struct Case {
    std::optional<std::string> sha256;
    std::string error;
  };
  // A blank digest counts as missing, just like no digest. "abc" is too short, and 64 times "g"
  // has the right length but is not hexadecimal, so both are invalid and are quoted in the
  // message.
  for (const auto& [sha256, error] : {
           Case{std::nullopt, "更新包缺少校验值（sha256），已拒绝安装"},
           Case{"  ", "更新包缺少校验值（sha256），已拒绝安装"},
           Case{"abc", "更新包校验值无效：abc"},
           Case{std::string(64, 'g'), "更新包校验值无效：" + std::string(64, 'g')},
       }) {
    auto result = update(server.url("/dl/LumoDesktop-5.1.17.deb"), sha256);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error);
  }
  EXPECT_TRUE(server.seen().empty());
  // The digest's form is checked before command-start is written, so there is not even a log file;
  // a well-formed digest that does not match is logged as download-failed.
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_EQ(exits, 0);
}

// The package is swapped for another after the application checked it, while the helper waits
// for the administrator: the administrator's step checks its own copy, installs nothing and
// leaves the other package unopened.
TEST_F(UpdateInstallTest, APackageSwappedAfterTheCheckIsNotInstalled) {
  // The replacement is a properly built package, so it is the digest that gives it away and not a
  // damaged file.
  testing::write_file(dir.path() / "swap-with", s_foreign);
  auto result = update(server.url("/dl/LumoDesktop-5.1.17.deb"));
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(wait_for_event(log(), "auto-install-failed")) << testing::read_file(log());
  EXPECT_EQ(events(log()),
            (std::vector<std::string>{"command-start", "download-start", "download-success",
                                      "installer-launch-scheduled", "auto-install-start",
                                      "auto-install-failed"}));
  const auto logged = lines(testing::read_file(log()));
  // Status 65 marks the digest mismatch. Unlike the 126 of an ordinary failed install, it is not
  // followed by open-installer-fallback, since that would hand the swapped package to the user.
  EXPECT_NE(logged[5].find(" status=\"65\""), std::string::npos) << logged[5];
  EXPECT_NE(logged[5].find("the package is not the one checked: sha256 "), std::string::npos)
      << logged[5];
  // Still as empty as SetUp left it, so dpkg recorded no package.
  EXPECT_EQ(testing::read_file(status_path()), "");
  EXPECT_FALSE(fs::exists(dir.path() / "installed-from"));
  EXPECT_FALSE(fs::exists(dir.path() / "opener-argv"));
}

TEST_F(UpdateInstallTest, OtherFormatsAreRefusedBeforeAnyLogLine) {
  // The digest passed along is well formed, so the file extension is the only reason for the
  // refusal.
  for (const char* url : {"/dl/LumoDesktop.dmg", "/dl/LumoDesktop.zip"}) {
    auto result = update(server.url(url));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              std::string("不支持的更新包格式：") + fs::path(url).filename().string());
  }
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_TRUE(server.seen().empty());
}

// A body that arrives a piece at a time: `pieces` writes of "x", `pause` apart.
void serve_trickle(httplib::Server& server, const std::string& path, int pieces,
                   std::chrono::milliseconds pause) {
  server.Get(path, [pieces, pause](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [pieces, pause](size_t offset, httplib::DataSink& sink) {
                                            // The pause stands ahead of each write, so two bytes
                                            // are always at least that far apart.
                                            std::this_thread::sleep_for(pause);
                                            sink.write("x", 1);
                                            // The offset is the number of bytes already sent and
                                            // each call sends one, so offset + 1 is the count so
                                            // far: with 12 pieces, the call at offset 11 ends the
                                            // body.
                                            if (static_cast<int>(offset) + 1 >= pieces)
                                              sink.done();
                                            return true;
                                          });
  });
}

TEST(UpdateDownloadTest, OnlyAStallEndsTheDownload) {
  testing::TempDir dir;
  testing::LoopbackServer server;
  // Longer than the stall limit in all, but never near the limit without a byte (a loaded
  // machine can hold a 300 ms pause for well over a second).
  serve_trickle(server.server(), "/trickle.deb", 12, std::chrono::milliseconds(300));
  // A first byte, then silence for twice the limit.
  serve_trickle(server.server(), "/stall.deb", 2, std::chrono::milliseconds(6000));
  server.start();
  downloads::DownloadOptions options;
  // Twelve pauses of 300 ms add up to 3.6 seconds, more than this limit, while each gap is a tenth
  // of it. A limit on the total time would fail the first download; a limit on silence fails only
  // the second, with its gaps of 6 seconds.
  options.stall_seconds = 3;

  const auto trickled = dir.path() / "trickle.deb";
  ASSERT_TRUE(
      downloads::write_downloaded_file_atomically(server.url("/trickle.deb"), trickled, options));
  EXPECT_EQ(testing::read_file(trickled), std::string(12, 'x'));

  const auto stalled = dir.path() / "stall.deb";
  auto result =
      downloads::write_downloaded_file_atomically(server.url("/stall.deb"), stalled, options);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("Timeout"), std::string::npos) << result.error();
  // The failed download leaves neither its target nor a partial file beside it.
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"trickle.deb"});
}

TEST(UpdateClaimTest, OneUpdateAtATime) {
  auto first = UpdateClaim::acquire();
  ASSERT_TRUE(first);
  auto second = UpdateClaim::acquire();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "已有更新正在进行");
  // Assigning an error destroys the claim held in first, which is what releases it; the next
  // acquire can succeed only after that.
  first = fail(std::string("released"));
  EXPECT_TRUE(UpdateClaim::acquire());
}

}  // namespace
}  // namespace lumo::desktop_update
