// The loader and request channel against stub libraries built for the tests: where the file is
// found, what crosses the C boundary, how each kind of answer is read, and the one lock.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "call_test_support.h"
#include "log_capture.h"

namespace lumo::native::call_core {
namespace {

using testing::FakeWindows;
using testing::stub_path;
using testing::StubProbe;
using testing::TestChannel;
using window::testing::LogCapture;
using window::testing::TempDir;
using Kind = CoreRequestError::Kind;
namespace fs = std::filesystem;

// A throwaway install layout holding both places the resolver looks. Members are initialised in
// declaration order, so `dir` must stay first and `locations` after the paths it copies.
struct Tree {
  TempDir dir;
  fs::path executable = dir.path() / "bin" / "LumoDesktop";
  fs::path primary = dir.path() / "lib" / "LumoDesktop" / "libLumoNativeCallCore.so";
  fs::path fallback = dir.path() / "build" / "native-call" / "libLumoNativeCallCore.so";
  CoreLibraryLocations locations{.executable = executable, .fallback = fallback};

  // Makes the directories only, so a new Tree has no library in either place. They must exist
  // beforehand because neither opening a file, linking nor copying creates parent directories.
  Tree() {
    fs::create_directories(executable.parent_path());
    fs::create_directories(primary.parent_path());
    fs::create_directories(fallback.parent_path());
  }
  static void install(const std::string& mode, const fs::path& at) {
    fs::copy_file(stub_path(mode), at, fs::copy_options::overwrite_existing);
  }
  // The primary as the resolver forms it: the ".." stays.
  [[nodiscard]] fs::path primary_as_formed() const {
    // Names the same file as `primary` but is not equal to it: path comparison goes element by
    // element and does not resolve "..". Checks on the resolver's result need this form.
    return executable.parent_path() / ".." / "lib" / "LumoDesktop" / "libLumoNativeCallCore.so";
  }
};

TEST(CoreLibraryPath, PrimaryBesideTheExecutableWinsThenTheBuildTree) {
  Tree tree;
  EXPECT_EQ(resolve_core_library_path(tree.locations).error(), kNotBuiltText);

  // Any content will do, since the resolver only asks whether the entry exists; whether it can be
  // loaded is settled later, on opening.
  std::ofstream(tree.fallback) << "x";
  EXPECT_EQ(*resolve_core_library_path(tree.locations), tree.fallback);

  fs::create_symlink(tree.fallback, tree.primary);  // followed: the entry counts
  EXPECT_EQ(*resolve_core_library_path(tree.locations), tree.primary_as_formed());

  // With no known executable path the primary place cannot be formed, so the search goes straight
  // to the fallback, even though the primary link still exists.
  CoreLibraryLocations no_executable{.executable = std::nullopt, .fallback = tree.fallback};
  EXPECT_EQ(*resolve_core_library_path(no_executable), tree.fallback);

  // The primary is a link to this file, so one removal empties both places.
  fs::remove(tree.fallback);  // a dangling link is no entry
  EXPECT_EQ(resolve_core_library_path(tree.locations).error(), kNotBuiltText);
}

TEST(CoreLibraryLoading, AMissingLibraryIsLookedForAgainAndPrimaryIsOpenedFirst) {
  Tree tree;
  // The locator is a callback, not a fixed path, so every attempt to load can search the tree
  // afresh. It holds `tree` by reference, which is why `tree` is declared first and outlives the
  // channel.
  TestChannel test([&tree] { return resolve_core_library_path(tree.locations); });
  FakeWindows windows;

  // This failure must not be remembered: the same channel has to succeed further down, once the
  // files are there.
  auto missing = request(test.channel(), windows, "leave", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::Unavailable);
  EXPECT_EQ(missing.error().text, kNotBuiltText);

  // Both present: the fallback has no execute function, so only the primary can answer.
  Tree::install("no_execute", tree.fallback);
  Tree::install("echo", tree.primary);
  auto answered = request(test.channel(), windows, "leave", {});
  ASSERT_TRUE(answered) << answered.error().text;
  EXPECT_EQ((*answered)["method"], "leave");
  // The probe opens with RTLD_NOLOAD, so it reports loaded only if the request already brought
  // this very file into the process.
  EXPECT_TRUE(StubProbe(tree.primary_as_formed()).loaded());
}

// The file exists, so the path step passes and the dynamic loader does the refusing. The error
// keeps the loader's own message, including the path, after a fixed prefix.
TEST(CoreLibraryLoading, AFileTheLoaderRefusesIsUnavailable) {
  Tree tree;
  std::ofstream(tree.fallback) << "not a shared object";
  TestChannel test(tree.fallback);
  FakeWindows windows;
  auto refused = request(test.channel(), windows, "leave", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::Unavailable);
  EXPECT_TRUE(refused.error().text.starts_with("failed to load native call core library: "))
      << refused.error().text;
  EXPECT_NE(refused.error().text.find(tree.fallback.string()), std::string::npos);
}

TEST(CoreRequest, EachKindOfAnswerIsReadOrRefused) {
  struct Case {
    std::string stub;
    bool ok;
    Kind kind;
    std::string text;  // the error text, or the JSON text of the result
    bool prefix_only = false;
  };
  // Unavailable covers a library that cannot be used or hands back a null pointer; Failed covers
  // an answer that arrived but is unreadable, belongs to another id or reports an error. An answer
  // without a result counts as success with JSON null, so the kind in that row is not checked.
  const std::vector<Case> cases = {
      {"no_result", true, Kind::Failed, "null"},
      {"null", false, Kind::Unavailable, "native call core returned null"},
      {"not_json", false, Kind::Failed, "invalid native call core response: ", true},
      {"unknown_id", false, Kind::Failed, "native call core response id mismatch"},
      {"numeric_error", false, Kind::Failed, "native call core failed"},
      {"no_execute", false, Kind::Unavailable,
       "native call core execute symbol unavailable: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stub);
    // Each row gets its own channel, because a channel keeps the library it has loaded.
    TestChannel test(stub_path(c.stub));
    FakeWindows windows;
    auto answer = request(test.channel(), windows, "drainEvents", {});
    ASSERT_EQ(answer.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(answer->dump(), c.text);
      continue;
    }
    EXPECT_EQ(answer.error().kind, c.kind);
    if (c.prefix_only) {
      EXPECT_TRUE(answer.error().text.starts_with(c.text)) << answer.error().text;
      // Something must follow the prefix, so the underlying cause is not lost.
      EXPECT_GT(answer.error().text.size(), c.text.size());
    } else {
      EXPECT_EQ(answer.error().text, c.text);
    }
  }
}

TEST(CoreRequest, TheLibraryRefusalTextPassesThroughAndAnEchoKeepsTheResult) {
  TestChannel test(stub_path("echo"));
  FakeWindows windows;
  StubProbe probe(stub_path("echo"));
  (void)request(test.channel(), windows, "leave", {});  // loads the stub
  // Opened after the first request, because RTLD_NOLOAD finds a library only once it has been
  // loaded. The probe then reaches the same loaded copy, so the result set through it is the one
  // the channel's next request gets back.
  StubProbe loaded(stub_path("echo"));
  loaded.set_next_result(R"({"nested":[1,"two"]})");
  auto answer = request(test.channel(), windows, "listAudioDevices", {});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(), R"({"nested":[1,"two"]})");
}

TEST(CoreRequest, IdsCountFromOneAfterTheStartUpReport) {
  LogCapture log;
  TestChannel test(stub_path("echo"));
  FakeWindows windows;
  // Reporting the status loads the library and reads its version but takes no id, so the first
  // real request is still "1". Ids travel as strings, not numbers.
  log_core_library_status(test.library);
  EXPECT_EQ(log.with_prefix("[NativeCallCore]"),
            std::vector<std::string>{"[NativeCallCore] loaded version=StubCore/1"});

  StubProbe probe(stub_path("echo"));
  ASSERT_TRUE(probe.loaded());
  ASSERT_TRUE(request(test.channel(), windows, "leave", {}));
  // Kept as text now, because the next request replaces the stub's last command.
  const auto first = probe.last_command_text();
  ASSERT_TRUE(request(test.channel(), windows, "drainEvents", {}));
  EXPECT_EQ(first, R"({"id":"1","method":"leave","params":{}})");
  EXPECT_EQ(probe.last_command()["id"], "2");
}

// Neither a library that was never built nor one that cannot be opened may stop the start-up: each
// call returns normally and leaves one warning line with the reason.
TEST(CoreStatus, AnUnusableLibraryIsOnlyAWarning) {
  LogCapture log;
  TestChannel missing([]() -> Result<fs::path> { return fail(std::string(kNotBuiltText)); });
  log_core_library_status(missing.library);
  TestChannel unopenable(fs::path("/nonexistent/libLumoNativeCallCore.so"));
  log_core_library_status(unopenable.library);
  const auto lines = log.with_prefix("[NativeCallCore]");
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0],
            "[NativeCallCore] unavailable error=native call core library is not built; "
            "run scripts/build-native-call-core");
  EXPECT_TRUE(lines[1].starts_with(
      "[NativeCallCore] unavailable error=failed to load native call core library: "))
      << lines[1];
  EXPECT_NE(log.lines().front().find("[app_lib::native::call_core][WARN] "), std::string::npos);
}

// The pointer is added to setCameraStageFrames only when `frames` is present, and to
// setPresentationStageFrame only when x, y, width and height all are. The viewport sizes do not
// make up for a missing height, and other methods such as join get no pointer even with all of
// these parameters.
TEST(CoreRequest, TheWindowPointerGoesOnlyToStagesWithTilesOrARectangle) {
  struct Case {
    std::string method;
    CoreParams params;
    std::optional<std::string> pointer;
  };
  // The address is sent as decimal text, so 0x1234 goes out as "4660".
  const std::string main = std::to_string(0x1234);
  const std::string members = std::to_string(0x5678);
  // Without a `windowLabel` the main window is used. A pointer supplied by the caller, "99" here,
  // is replaced by the looked-up address.
  const std::vector<Case> cases = {
      {"setCameraStageFrames", {{"frames", "[]"}}, main},
      {"setCameraStageFrames", {{"frames", "[]"}, {"windowLabel", "call-share-members"}}, members},
      {"setCameraStageFrames", {{"windowLabel", "main"}}, std::nullopt},
      {"setPresentationStageFrame", {{"windowLabel", "main"}}, std::nullopt},
      {"setPresentationStageFrame",
       {{"x", "0"}, {"y", "0"}, {"width", "1"}, {"viewportWidth", "1"}, {"viewportHeight", "1"}},
       std::nullopt},
      {"setPresentationStageFrame",
       {{"x", "0"}, {"y", "0"}, {"width", "1"}, {"height", "1"}},
       main},
      {"setPresentationStageFrame",
       {{"x", "0"}, {"y", "0"}, {"width", "1"}, {"height", "1"}, {"nsWindowPtr", "99"}},
       main},
      {"join",
       {{"frames", "[]"}, {"x", "0"}, {"y", "0"}, {"width", "1"}, {"height", "1"}},
       std::nullopt},
  };
  TestChannel test(stub_path("echo"));
  FakeWindows windows;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + lumo::Json(c.params).dump());
    auto answer = request(test.channel(), windows, c.method, c.params);
    ASSERT_TRUE(answer) << answer.error().text;
    // The echo stub returns the command it received as its result, so the parameters can be
    // checked from the answer.
    const auto& sent = (*answer)["params"];
    if (c.pointer) {
      EXPECT_EQ(sent["nsWindowPtr"], *c.pointer);
    } else {
      EXPECT_FALSE(sent.contains("nsWindowPtr"));
    }
    // Every other parameter goes unchanged, "windowLabel" included.
    for (const auto& [key, value] : c.params) {
      if (key != "nsWindowPtr") {
        EXPECT_EQ(sent[key], value) << key;
      }
    }
  }
}

TEST(CoreRequest, AWindowThatCannotBeFoundFailsBeforeAnIdIsTaken) {
  TestChannel test(stub_path("echo"));
  FakeWindows windows;
  // Loads the stub so that the probe can attach, and uses up id 1.
  ASSERT_TRUE(request(test.channel(), windows, "leave", {}));
  StubProbe probe(stub_path("echo"));
  const int calls = probe.calls();

  auto unknown = request(test.channel(), windows, "setCameraStageFrames",
                         {{"frames", "[]"}, {"windowLabel", "call"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, Kind::Failed);
  EXPECT_EQ(unknown.error().text, "webview window is unavailable: call");

  // This window exists but cannot give a handle, so the port's own description becomes the error
  // text; an unknown label gets the channel's wording instead.
  auto no_handle = request(test.channel(), windows, "setCameraStageFrames",
                           {{"frames", "[]"}, {"windowLabel", "widget"}});
  ASSERT_FALSE(no_handle);
  EXPECT_EQ(no_handle.error().kind, Kind::Failed);
  EXPECT_EQ(no_handle.error().text, "the native handle of window `widget` is not a GtkWindow");

  EXPECT_EQ(probe.calls(), calls);
  ASSERT_TRUE(request(test.channel(), windows, "drainEvents", {}));
  // The id after 1 is 2, so neither failed lookup used one up; the unchanged call count shows that
  // the library was not entered either.
  EXPECT_EQ(probe.last_command()["id"], "2");
}

TEST(CoreRequest, ACallSentDuringASlowJoinWaitsForIt) {
  TestChannel test(stub_path("echo"));
  FakeWindows windows;
  ASSERT_TRUE(request(test.channel(), windows, "leave", {}));
  StubProbe probe(stub_path("echo"));

  std::thread join([&] {
    FakeWindows own;
    (void)request(test.channel(), own, "join", {{"livekitUrl", "sim://slow"}, {"token", "t"}});
  });
  // The drain may start only once the join is inside the library; otherwise it could take the lock
  // first and the order would prove nothing.
  while (!probe.join_entered())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Sent while the join is inside the library: its answer comes only once the join is done.
  bool join_done_when_drained = false;
  // The flag can be a plain bool because only this thread writes it, and the test reads it after
  // joining the thread.
  std::thread drain([&] {
    FakeWindows own;
    (void)request(test.channel(), own, "drainEvents", {});
    join_done_when_drained = probe.join_finished();
  });
  drain.join();
  join.join();
  EXPECT_TRUE(join_done_when_drained);
  // The drain reached the library after the join, so its command is the last one recorded.
  EXPECT_EQ(probe.last_command()["method"], "drainEvents");
}

TEST(CoreCommandText, CompactSortedAndWithoutNulBytes) {
  const auto text = core_command_text(
      "7", "setCameraStageFrames",
      {{"windowLabel", "main"}, {"frames", "[{\"a\":1}]"}, {"b", std::string("x\0y", 3)}});
  EXPECT_EQ(text, R"({"id":"7","method":"setCameraStageFrames","params":{"b":"x\u0000y",)"
                  R"("frames":"[{\"a\":1}]","windowLabel":"main"}})");
}

// Counted at namespace scope because count_release is a plain function and has no state of its
// own.
int g_released = 0;
// Uses free because the test strings come from strdup, which allocates with malloc.
void count_release(char* text) {
  ++g_released;
  std::free(text);
}

TEST(CoreStrings, CopiesRepairUtf8AndReleaseOnce) {
  g_released = 0;
  EXPECT_EQ(string_from_core_pointer(nullptr, count_release).error(),
            "native call core returned null");
  // A null pointer is an error with nothing to release, so the release function must not run.
  EXPECT_EQ(g_released, 0);
  // The valid two-byte é is kept, and the stray byte FF becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(*string_from_core_pointer(strdup("caf\xC3\xA9 \xFF!"), count_release),
            "caf\xC3\xA9 \xEF\xBF\xBD!");
  // A three-byte character cut off after two bytes gives two replacement characters, one for each
  // leftover byte.
  EXPECT_EQ(*string_from_core_pointer(strdup("\xE6\xA1"), count_release),
            "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Two non-null strings were read, so exactly two releases: a lower count would mean a leak, a
  // higher one a double free.
  EXPECT_EQ(g_released, 2);
}

}  // namespace
}  // namespace lumo::native::call_core
