// The window operations against the in-memory window system: the order of their requests, where
// a failing request stops them, and what they leave behind (windows, events, preference, log).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "fake_app_port.h"
#include "log_capture.h"
#include "native/window/main_window_request.h"
#include "native/window/main_window_size.h"
#include "native/window/unread_projection.h"
#include "native/window/widget_placement.h"
#include "native/window/widget_preference.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_visibility.h"

namespace lumo::native::window {
namespace {

using testing::Answer;
using testing::FakeApp;

// Long enough for work posted between the workers and the main thread to have run.
constexpr std::chrono::milliseconds kSettle{100};
using testing::LogCapture;
using testing::MemoryWindow;
using testing::TempDir;

// Requests that change something; the queries the diagnostics lines make are left out.
std::vector<std::string> actions(const FakeApp& app) {
  // Matched as substrings of a journal entry, so one entry covers every window: ".is_" drops both
  // "main.is_visible" and "widget.is_minimized". A setter such as "main.set_position(10, 0)"
  // contains none of these and stays. A new query has to be added here, or the exact lists
  // compared below gain entries.
  static const char* const queries[] = {".is_",           ".outer_position", ".outer_size",
                                        ".inner_size",    ".scale_factor",   ".current_monitor",
                                        "primary_monitor"};
  std::vector<std::string> out;
  for (const auto& entry : app.journal->entries) {
    bool query = false;
    for (const char* q : queries)
      query = query || entry.find(q) != std::string::npos;
    if (!query)
      out.push_back(entry);
  }
  return out;
}

// Tells which requests may fail without failing the operation. Unminimize and focus match by
// suffix, so for either window; the event has to match in full, which leaves "app.emit_to(widget,
// ...)" among the requests that stop an operation.
bool is_ignorable(const std::string& action) {
  return action.ends_with(".unminimize") || action.ends_with(".set_focus") ||
         action == "app.emit(main-window-taskbar-hidden-changed)";
}

// Returns the raw bytes rather than parsed JSON, so a test can pin the exact text written to disk.
// A file that can't be opened reads as an empty string.
std::string read_preference_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a fresh app on its own directory, with main visible, widget hidden and the
// widget session on. Tests that need several runs build further FakeApps of their own and use only
// the directory or the cleanup from here.
class WindowOperations : public ::testing::Test {
 protected:
  // The tray updater is set without an app argument, so it isn't part of the app built for the
  // test and has to be cleared by hand. The zero minimum starts each test from the default, which
  // shows up below as 892x800.
  void SetUp() override {
    app.state().widget_session_enabled = true;
    (void)set_active_main_window_min_size(app.state(), 0, 0);
    set_tray_unread_updater({});
    main = app.add("main");
    widget = app.add("widget");
    widget->visible = false;
  }
  // Some tests install an updater that captures their local variables by reference. Clearing it
  // here keeps it from being called after those are gone, and gtest runs this even when an ASSERT
  // ended the test early.
  void TearDown() override { set_tray_unread_updater({}); }

  std::filesystem::path preference_path() const { return dir.path() / "widget-state.json"; }
  // Writes the preference a test starts from. ASSERT_TRUE returns only from this helper, so after
  // a failed write the calling test is marked as failed but still runs on.
  void set_preference(bool hidden) { ASSERT_TRUE(write_widget_state(preference_path(), hidden)); }

  // Has to stay above app: members are built in the order they are declared, and app takes its
  // path from dir. Destruction runs the other way, so the app goes before its directory.
  TempDir dir;
  FakeApp app{dir.path()};
  // Both point at state held for the app's windows. A test that removes a window and has it
  // rebuilt looks the new one up through window_state instead of using these again.
  MemoryWindow* main = nullptr;
  MemoryWindow* widget = nullptr;
};

// Pins the full order: main leaves the taskbar and is hidden, the dock and the event follow, then
// the widget is shown, and the unread count is projected last.
TEST_F(WindowOperations, HideToWidgetRequestsInOrder) {
  // Starts from "hidden by the user", so the false read back at the end can only come from
  // hide_to_widget clearing the preference.
  set_preference(true);
  ASSERT_TRUE(hide_to_widget(app));
  EXPECT_EQ(actions(app), (std::vector<std::string>{
                              "main.set_skip_taskbar(true)",
                              "main.hide",
                              "app.set_app_taskbar_visible(false)",
                              "app.emit(main-window-taskbar-hidden-changed)",
                              "widget.show",
                              "widget.set_focus",
                              "app.emit_to(widget, update-unread-count)",
                              "app.set_badge_count(main, none)",
                          }));
  EXPECT_FALSE(main->visible);
  EXPECT_TRUE(main->skip_taskbar);
  EXPECT_TRUE(widget->visible);
  EXPECT_EQ(read_preference_text(preference_path()), R"({"manuallyHidden":false})");
  // The broadcast comes first and carries true for hidden, with no target. The second event goes
  // to the widget alone with the unread count, 0 here, which is also why the badge request reads
  // "none".
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[0].payload, Json(true));
  EXPECT_FALSE(app.events[0].target.has_value());
  EXPECT_EQ(app.events[1].target, "widget");
  EXPECT_EQ(app.events[1].payload, Json(0));
}

// The reverse path. The minimum size is requested before the window is shown, and the widget is
// hidden only after main has been given focus.
TEST_F(WindowOperations, ShowMainWindowRequestsInOrder) {
  main->visible = false;
  main->minimized = true;
  main->skip_taskbar = true;
  widget->visible = true;
  // Nothing in this test updates the count again, so the 7 in the badge request shows that showing
  // main reapplies the remembered value.
  app.state().set_last_unread_count(7);
  ASSERT_TRUE(app.finished([&](Done done) { show_main_window(app, std::move(done)); }));
  // No set_size or set_position is listed because the fit has nothing to do: the default outer
  // size 1000x828 at (100, 100) lies inside the 1920x1050 work area.
  EXPECT_EQ(actions(app), (std::vector<std::string>{
                              "main.set_min_size(892x800)",
                              "app.set_app_taskbar_visible(true)",
                              "main.set_skip_taskbar(false)",
                              "main.show",
                              "main.unminimize",
                              "app.emit(main-window-taskbar-hidden-changed)",
                              "main.set_focus",
                              "widget.hide",
                              "app.emit_to(widget, update-unread-count)",
                              "app.set_badge_count(main, 7)",
                          }));
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(main->minimized);
  EXPECT_FALSE(widget->visible);
  EXPECT_EQ(app.events.front().payload, Json(false));
}

// Every operation, run once to learn its requests, then once per request with that request
// failing: a stop request ends the operation with its text and nothing after it runs; unminimize,
// focus and the event never fail it.
struct OperationCase {
  // Becomes the suffix of the generated test name, so it must be unique and made of letters,
  // digits and underscores only.
  std::string name;
  // Brings a new app into the state the operation needs. It runs again before each pass, so it
  // must give the same state every time, or the recorded requests no longer match.
  std::function<void(FakeApp&, MemoryWindow& main, MemoryWindow& widget,
                     const std::filesystem::path& preference)>
      arrange;
  // Runs the operation to its end and returns its outcome. Operations that answer through a
  // callback are wrapped in FakeApp::finished, so the test can treat all cases alike.
  std::function<Result<void>(FakeApp&)> run;
};

// Inherits the fixture for its setup and cleanup; the test body works on apps it builds itself,
// not on the inherited app, main and widget.
class OperationFailures : public WindowOperations,
                          public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationFailures, StopAtTheFailingRequest) {
  const OperationCase& operation = GetParam();
  std::vector<std::string> full;
  {
    // The clean run has its own directory and app, so neither its preference file nor its window
    // state carries over into the failing runs.
    TempDir scratch;
    FakeApp clean(scratch.path());
    auto m = clean.add("main");
    auto w = clean.add("widget");
    w->visible = false;
    operation.arrange(clean, *m, *w, scratch.path() / "widget-state.json");
    ASSERT_TRUE(operation.run(clean));
    full = actions(clean);
  }
  // With an empty list the loop below would not run at all and the test would pass without having
  // checked anything.
  ASSERT_FALSE(full.empty());
  for (std::size_t step = 0; step < full.size(); ++step) {
    TempDir scratch;
    FakeApp faulty(scratch.path());
    auto m = faulty.add("main");
    auto w = faulty.add("widget");
    w->visible = false;
    operation.arrange(faulty, *m, *w, scratch.path() / "widget-state.json");
    // A request can occur more than once in the list, so the failure is tied to its occurrence. If
    // the list were A, B, A, step 2 counts two As and makes the second one fail, while step 0
    // makes the first one fail.
    const auto occurrence = std::count(full.begin(), full.begin() + step + 1, full[step]);
    faulty.journal->failing[full[step]] = static_cast<int>(occurrence);
    auto result = operation.run(faulty);
    // For these the operation has to succeed and still make every later request. The failing
    // request itself is in the journal too, so the list equals that of the clean run.
    if (is_ignorable(full[step])) {
      EXPECT_TRUE(result) << operation.name << " at " << full[step];
      EXPECT_EQ(actions(faulty), full) << operation.name << " at " << full[step];
    } else {
      // Has to be an ASSERT, since the error is read on the next line and exists only in a failed
      // result.
      ASSERT_FALSE(result) << operation.name << " at " << full[step];
      EXPECT_EQ(result.error(), full[step] + " failed");
      // The expected list includes the request that failed: a failure at step 1 leaves the first
      // two entries and nothing after them.
      EXPECT_EQ(actions(faulty), std::vector<std::string>(full.begin(), full.begin() + step + 1))
          << operation.name << " at " << full[step];
    }
  }
}

// Does nothing, because the test already starts from a visible main and a hidden widget.
void visible_main(FakeApp&, MemoryWindow&, MemoryWindow&, const std::filesystem::path&) {}
// The state after main was hidden to the widget. It also decides the direction of
// toggle_main_window, which is why that operation is listed once with each arrangement.
void hidden_main(FakeApp&, MemoryWindow& main, MemoryWindow& widget, const std::filesystem::path&) {
  main.visible = false;
  widget.visible = true;
}

INSTANTIATE_TEST_SUITE_P(
    Visibility, OperationFailures,
    ::testing::Values(
        OperationCase{"hide_to_widget", visible_main, [](FakeApp& a) { return hide_to_widget(a); }},
        OperationCase{"hide_on_close", visible_main,
                      [](FakeApp& a) { return hide_main_window_respecting_widget_preference(a); }},
        OperationCase{"show_main_window", hidden_main,
                      [](FakeApp& a) {
                        // The show answers through a callback, possibly after waiting for the
                        // window manager; finished turns that answer into a plain result.
                        return a.finished([&](Done done) { show_main_window(a, std::move(done)); });
                      }},
        OperationCase{"toggle_hide", visible_main,
                      [](FakeApp& a) {
                        return a.finished(
                            [&](Done done) { toggle_main_window(a, std::move(done)); });
                      }},
        OperationCase{"toggle_show", hidden_main,
                      [](FakeApp& a) {
                        return a.finished(
                            [&](Done done) { toggle_main_window(a, std::move(done)); });
                      }},
        OperationCase{"show_widget_window", hidden_main,
                      [](FakeApp& a) { return show_widget_window(a); }},
        OperationCase{"hide_widget_window", hidden_main,
                      [](FakeApp& a) { return hide_widget_window(a); }},
        OperationCase{"set_widget_session_enabled", hidden_main,
                      [](FakeApp& a) { return set_widget_session_enabled(a, true); }},
        OperationCase{"update_unread_count", visible_main,
                      [](FakeApp& a) { return update_unread_count(a, 120); }},
        OperationCase{"set_widget_position", visible_main,
                      [](FakeApp& a) {
                        // Whole numbers, so the request text is the same on each run and can serve
                        // as the key of the failing request.
                        return a.finished(
                            [&](Done done) { set_widget_position(a, 10, 20, std::move(done)); });
                      }},
        OperationCase{"ensure_main_window_size", visible_main,
                      [](FakeApp& a) {
                        // The first pair is the minimum, the second the wanted size. Both are
                        // given so that the operation makes a minimum request and a resize, and
                        // each of them gets its turn to fail.
                        return ensure_main_window_size(a, {900, 810, 1200, 900});
                      }}),
    [](const auto& info) { return info.param.name; });

// Checks the state left by a stop halfway: what was requested before the hide stays in place, and
// neither the dock nor the event is reached.
TEST_F(WindowOperations, EventOnlyAfterTheHideSucceeded) {
  app.journal->failing["main.hide"] = 1;
  auto result = hide_to_widget(app);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "main.hide failed");
  EXPECT_TRUE(app.events.empty());
  EXPECT_TRUE(main->skip_taskbar);  // not undone
  // Still empty, not false: the dock request comes after main.hide and was not made at all.
  EXPECT_FALSE(app.taskbar_visible.has_value());
}

// The parameterised test fails only requests that change something, so failing queries need a test
// of their own. The widget starts visible and has to stay so: when main's state is unknown, the
// sync reports the error and leaves the widget alone.
TEST_F(WindowOperations, QueryFailuresStopTheSync) {
  for (const char* query : {"main.is_visible", "main.is_minimized"}) {
    FakeApp faulty(dir.path());
    faulty.add("main");
    faulty.add("widget")->visible = true;
    faulty.journal->failing[query] = 1;
    auto result = sync_widget_visibility_for_main_window_state(faulty);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(query) + " failed");
    EXPECT_TRUE(faulty.window_state("widget").visible);
  }
}

// The effects table: main window, skip-taskbar, dock, event, preference and widget after each
// operation, with the session on and the widget hidden by the user before.
TEST_F(WindowOperations, EffectsOfEachOperation) {
  // One operation with the state it starts from and the state it must leave. An empty optional
  // means that the dock was not touched or that no event was sent, which is different from false.
  struct Row {
    std::string name;
    bool main_visible_before;
    std::function<Result<void>(FakeApp&)> run;
    bool main_visible;
    std::optional<bool> taskbar_visible;
    std::optional<bool> event;
    bool preference;
    bool widget_visible;
  };
  // The preference is "hidden" before each row. hide_to_widget clears it and shows the widget,
  // while closing respects it, so the widget stays hidden. show_widget_window clears it too, but
  // with main visible the widget still isn't shown.
  const Row rows[] = {
      {"hide_to_widget", true, [](FakeApp& a) { return hide_to_widget(a); }, false, false, true,
       false, true},
      {"close", true, [](FakeApp& a) { return hide_main_window_respecting_widget_preference(a); },
       false, false, true, true, false},
      {"toggle_hide", true,
       [](FakeApp& a) {
         return a.finished([&](Done done) { toggle_main_window(a, std::move(done)); });
       },
       false, false, true, false, true},
      {"show_main", false,
       [](FakeApp& a) {
         return a.finished([&](Done done) { show_main_window(a, std::move(done)); });
       },
       true, true, false, true, false},
      {"toggle_show", false,
       [](FakeApp& a) {
         return a.finished([&](Done done) { toggle_main_window(a, std::move(done)); });
       },
       true, true, false, true, false},
      {"show_widget_main_hidden", false, [](FakeApp& a) { return show_widget_window(a); }, false,
       std::nullopt, std::nullopt, false, true},
      {"show_widget_main_visible", true, [](FakeApp& a) { return show_widget_window(a); }, true,
       std::nullopt, std::nullopt, false, false},
      {"hide_widget", false, [](FakeApp& a) { return hide_widget_window(a); }, false, std::nullopt,
       std::nullopt, true, false},
  };
  for (const Row& row : rows) {
    TempDir scratch;
    FakeApp fake(scratch.path());
    fake.state().widget_session_enabled = true;
    auto m = fake.add("main");
    m->visible = row.main_visible_before;
    // Keeps the starting state consistent: a hidden main is also out of the taskbar. Rows that
    // don't touch main rely on this, because the check below expects skip_taskbar to be the
    // opposite of main's visibility.
    m->skip_taskbar = !row.main_visible_before;
    auto w = fake.add("widget");
    w->visible = !row.main_visible_before;
    ASSERT_TRUE(write_widget_state(scratch.path() / "widget-state.json", true));
    ASSERT_TRUE(row.run(fake)) << row.name;
    EXPECT_EQ(m->visible, row.main_visible) << row.name;
    EXPECT_EQ(m->skip_taskbar, !row.main_visible) << row.name;
    EXPECT_EQ(fake.taskbar_visible, row.taskbar_visible) << row.name;
    // Filters by name because the unread count travels as an event as well and its payload is a
    // number. If the event was sent twice, the last value counts.
    std::optional<bool> event;
    for (const auto& e : fake.events) {
      if (e.event == kTaskbarHiddenChangedEvent)
        event = e.payload.get<bool>();
    }
    EXPECT_EQ(event, row.event) << row.name;
    EXPECT_EQ(read_widget_manually_hidden(scratch.path() / "widget-state.json"), row.preference)
        << row.name;
    EXPECT_EQ(w->visible, row.widget_visible) << row.name;
  }
}

// The window manager places a window mapped again wherever it likes: "main" is put back where
// it was hidden (before it is shown), and the fit keeps it inside the work area.
TEST_F(WindowOperations, MainIsShownWhereItWasHidden) {
  // left_at is where the window stood when it was hidden, shown_at where it must end up after the
  // restore and the fit.
  struct Row {
    PhysicalPosition left_at;
    PhysicalPosition shown_at;
  };
  // The second row sticks out on the right: 1800 + 1000 is more than 1920, so the fit moves it to
  // 1920 - 1000 = 920. Its bottom edge, 120 + 828 = 948, is within 1050, so y stays.
  const Row rows[] = {{{500, 120}, {500, 120}}, {{1800, 120}, {920, 120}}};
  for (const Row& row : rows) {
    TempDir scratch;
    FakeApp fake(scratch.path());
    auto m = fake.add("main");
    fake.add("widget")->visible = false;
    m->position = row.left_at;
    // Hiding is what records the position, so this has to run before the position is overwritten.
    ASSERT_TRUE(hide_to_widget(fake));
    m->position = {10, 10};  // where a window manager would map it
    ASSERT_TRUE(fake.finished([&](Done done) { show_main_window(fake, std::move(done)); }));
    EXPECT_EQ(m->position, row.shown_at) << row.left_at.x;
    const auto requests = fake.requests();
    // Looks for the position as it was recorded, not the fitted one. For the second row that is
    // (1800, 120), since the restore comes first and the fit corrects it afterwards.
    const auto move =
        std::find(requests.begin(), requests.end(),
                  fmt::format("main.set_position({}, {})", row.left_at.x, row.left_at.y));
    const auto show = std::find(requests.begin(), requests.end(), "main.show");
    // A restore that was not requested fails here too: the search then returns end(), which can't
    // lie before the show.
    EXPECT_LT(move, show) << row.left_at.x;
    // Taken once: a later show without a hide leaves the window where it is.
    m->position = {40, 40};
    ASSERT_TRUE(fake.finished([&](Done done) { show_main_window(fake, std::move(done)); }));
    EXPECT_EQ(m->position, (PhysicalPosition{40, 40}));
  }
}

// The widget starts visible so that hiding it can be observed. With the session off,
// hide_to_widget still hides main and takes the app off the taskbar, but puts no widget in its
// place.
TEST_F(WindowOperations, SessionOffHidesTheWidgetEverywhere) {
  app.state().widget_session_enabled = false;
  widget->visible = true;
  ASSERT_TRUE(hide_to_widget(app));
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(widget->visible);
  EXPECT_EQ(app.taskbar_visible, false);
}

// get_window would build a missing widget; hiding must not. The user's choice is still written, so
// it holds for a widget created later.
TEST_F(WindowOperations, HideWidgetWithoutWidgetCreatesNothing) {
  app.windows().remove("widget");
  ASSERT_TRUE(hide_widget_window(app));
  EXPECT_TRUE(read_widget_manually_hidden(preference_path()));
  EXPECT_EQ(actions(app), std::vector<std::string>{});
}

// The answer is an object with a "hidden" field, whereas the event carries a bare boolean. It
// follows main's visibility at the time of the call, as the second half shows.
TEST_F(WindowOperations, TaskbarHiddenStateAnswersAnObject) {
  EXPECT_EQ(*get_main_window_taskbar_hidden_state(app), (Json{{"hidden", false}}));
  main->visible = false;
  EXPECT_EQ(*get_main_window_taskbar_hidden_state(app), (Json{{"hidden", true}}));
}

// Showing a main window that is gone builds it first. The minimum size comes right after the
// build, before the new window is shown.
TEST_F(WindowOperations, GetWindowRebuildsAMissingMainWindow) {
  LogCapture log;
  app.windows().remove("main");
  ASSERT_TRUE(app.finished([&](Done done) { show_main_window(app, std::move(done)); }));
  const auto acts = actions(app);
  // Guards the two indexed reads below; a shorter list ends the test here.
  ASSERT_GE(acts.size(), 2u);
  EXPECT_EQ(acts[0], "app.build(main, accept_first_mouse=false)");
  EXPECT_EQ(acts[1], "main.set_min_size(892x800)");
  EXPECT_EQ(log.with_prefix("[window-min-size] phase=ensure_window"),
            (std::vector<std::string>{
                "[window-min-size] phase=ensure_window label=main already_exists=false",
            }));
  EXPECT_EQ(log.with_prefix("[window-min-size] phase=after_build_main_window").size(), 1u);
  // Asks the app for the window, because the fixture's pointer belongs to the one that was
  // removed.
  EXPECT_TRUE(app.window_state("main").visible);
}

// The three ways in which no window can be returned: the label has no configuration, the build
// fails, or the build reports success but the window can't be found afterwards. In the second case
// the build's own text is passed on unchanged.
TEST_F(WindowOperations, GetWindowFailures) {
  struct Row {
    std::string label;
    std::function<void(FakeApp&)> arrange;
    std::string error;
  };
  const Row rows[] = {
      {"call", [](FakeApp&) {}, "window config not found: call"},
      {"widget", [](FakeApp& a) { a.build_error = "no display"; }, "no display"},
      {"widget", [](FakeApp& a) { a.build_leaves_missing = true; },
       "window not found after build: widget"},
  };
  for (const Row& row : rows) {
    FakeApp fake(dir.path());
    row.arrange(fake);
    auto found = get_window(fake, row.label);
    ASSERT_FALSE(found) << row.error;
    EXPECT_EQ(found.error(), row.error);
  }
  // The successful path for comparison. A widget that had to be built accepts the first mouse
  // click, unlike main, and is given focus straight away.
  FakeApp fake(dir.path());
  ASSERT_TRUE(get_window(fake, "widget"));
  EXPECT_EQ(actions(fake), (std::vector<std::string>{"app.build(widget, accept_first_mouse=true)",
                                                     "widget.set_focus"}));
}

// Compares the whole list of matching lines, so a second lookup that logged again during the same
// show would fail the test.
TEST_F(WindowOperations, ShowMainLogsEnsureWindowOnceForMain) {
  LogCapture log;
  main->visible = false;
  ASSERT_TRUE(app.finished([&](Done done) { show_main_window(app, std::move(done)); }));
  EXPECT_EQ(log.with_prefix("[window-min-size] phase=ensure_window"),
            (std::vector<std::string>{
                "[window-min-size] phase=ensure_window label=main already_exists=true"}));
}

TEST_F(WindowOperations, UnreadProjectionTargets) {
  // main_exists and widget_exists decide the target of the badge, line is the tail of the expected
  // log line, which also names the row when a check fails.
  struct Row {
    bool main_exists, widget_exists;
    std::uint32_t count;
    std::vector<std::string> actions;
    std::string line;
  };
  // The badge goes to main, or to the widget if main is missing, or nowhere. The label is capped
  // for display, so 100 reads "99+", while the badge request still carries 100. A count of 0 gives
  // an empty label and the badge "none".
  const Row rows[] = {
      {true,
       true,
       0,
       {"app.emit_to(widget, update-unread-count)", "app.set_badge_count(main, none)"},
       "unread_count=0 badge_label= target_window=main"},
      {true,
       true,
       100,
       {"app.emit_to(widget, update-unread-count)", "app.set_badge_count(main, 100)"},
       "unread_count=100 badge_label=99+ target_window=main"},
      {false,
       true,
       99,
       {"app.emit_to(widget, update-unread-count)", "app.set_badge_count(widget, 99)"},
       "unread_count=99 badge_label=99 target_window=widget"},
      {false, false, 5, {}, "unread_count=5 badge_label=5 target_window=none"},
  };
  for (const Row& row : rows) {
    LogCapture log;
    FakeApp fake(dir.path());
    if (row.main_exists)
      fake.add("main");
    if (row.widget_exists)
      fake.add("widget");
    std::vector<std::uint32_t> tray;
    // Captures a local of this iteration by reference. The next row replaces the updater, and
    // TearDown clears the last one.
    set_tray_unread_updater([&tray](std::uint32_t count) -> Result<void> {
      tray.push_back(count);
      return {};
    });
    ASSERT_TRUE(update_unread_count(fake, row.count));
    EXPECT_EQ(actions(fake), row.actions) << row.line;
    // The tray gets the real count exactly once in every row, including the one where no window
    // exists.
    EXPECT_EQ(tray, std::vector<std::uint32_t>{row.count}) << row.line;
    EXPECT_EQ(log.with_prefix("[window-unread] phase=update_dock_badge"),
              std::vector<std::string>{"[window-unread] phase=update_dock_badge " + row.line});
  }
}

// The count is stored before anything is sent, so a failure on the way doesn't lose it and a later
// reapply can use it. The widget event comes first; when it fails, neither badge nor tray is
// reached.
TEST_F(WindowOperations, UnreadCountIsRememberedWhenTheProjectionFails) {
  app.journal->failing["app.emit_to(widget, update-unread-count)"] = 1;
  bool tray_called = false;
  set_tray_unread_updater([&](std::uint32_t) -> Result<void> {
    tray_called = true;
    return {};
  });
  ASSERT_FALSE(update_unread_count(app, 42));
  EXPECT_EQ(app.state().last_unread_count(), 42u);
  EXPECT_FALSE(tray_called);
  EXPECT_FALSE(app.badge.has_value());
  // Now the tray itself fails. The fresh app has no windows, so no event or badge request comes
  // before it, and its error text must arrive unchanged.
  set_tray_unread_updater([](std::uint32_t) -> Result<void> { return fail(std::string("tray")); });
  FakeApp fresh(dir.path());
  auto result = reapply_last_unread_projection(fresh, "show_widget_window_after_show");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "tray");
}

// The minimum is requested in every row, and before any resize. A resize follows only in the two
// rows that name a wanted width or height.
TEST_F(WindowOperations, EnsureMainWindowSize) {
  struct Row {
    // Holds the minimum width and height, then the wanted width and height, where 0 means that the
    // side keeps its current size.
    EnsureMainWindowSizeRequest request;
    PhysicalSize inner;
    std::vector<std::string> actions;
    std::string active_min;
  };
  // The minimum is raised side by side to at least 892x800, so 600x500 becomes 892x800. In the
  // second row only the height is wanted and the width stays 1000. In the third the wanted width
  // 500 is lifted to 892 and the height stays 850.
  const Row rows[] = {
      {{600, 500, 0, 0},
       {1000, 850},
       {"main.set_min_size(892x800)"},
       "active_min_width=892 active_min_height=800"},
      {{892, 800, 0, 900},
       {1000, 850},
       {"main.set_min_size(892x800)", "main.set_size(1000x900)"},
       "active_min_width=892 active_min_height=800"},
      {{892, 800, 500, 0},
       {1000, 850},
       {"main.set_min_size(892x800)", "main.set_size(892x850)"},
       "active_min_width=892 active_min_height=800"},
      {{1200, 900, 0, 0},
       {1300, 950},
       {"main.set_min_size(1200x900)"},
       "active_min_width=1200 active_min_height=900"},
      {{900, 800, 0, 0},
       {1300, 950},
       {"main.set_min_size(900x800)"},
       "active_min_width=900 active_min_height=800"},
  };
  for (const Row& row : rows) {
    LogCapture log;
    FakeApp fake(dir.path());
    fake.add("main")->inner = row.inner;
    ASSERT_TRUE(ensure_main_window_size(fake, row.request));
    EXPECT_EQ(actions(fake), row.actions) << row.active_min;
    EXPECT_EQ(log.with_prefix("[window-min-size] phase=ensure_main_window_size_active_min"),
              std::vector<std::string>{
                  "[window-min-size] phase=ensure_main_window_size_active_min label=main " +
                  row.active_min})
        << row.active_min;
    // Written once per call, also in the rows where no resize was requested.
    EXPECT_EQ(log.with_prefix("[window-resize] phase=after_set_size").size(), 1u);
  }
}

// Mixing up physical and logical pixels would go unnoticed at scale 1. At scale 2 every step of
// the calculation gives a different number if the conversion is left out.
TEST_F(WindowOperations, RepairWithScaleTwoUsesPhysicalOuterSize) {
  LogCapture log;
  // The work area 5120x2800 is 2560x1400 in logical pixels. The window is 1600x1456 outside with
  // its frame, so 800x728 logical.
  app.windows().monitors = {Monitor{"hidpi", {0, 0}, {5120, 2880}, 2, {0, 0}, {5120, 2800}}};
  main->inner = {1600, 1400};
  main->frame = {0, 56};
  ASSERT_TRUE(app.finished(
      [&](Done done) { repair_main_window_after_restore(app.window("main"), std::move(done)); }));
  const auto acts = actions(app);
  ASSERT_GE(acts.size(), 2u);
  EXPECT_EQ(acts[0], "main.set_min_size(892x800)");
  // The new outer size is 1280x800. The frame takes 56 / 2 = 28 logical pixels of the height,
  // which leaves an inner size of 1280x772, or 2560x1544 physical.
  EXPECT_EQ(acts[1], "main.set_size(1280x772)");
  EXPECT_EQ(main->inner, (PhysicalSize{2560, 1544}));
  EXPECT_EQ(
      log.with_prefix("[window-resize] phase=repair_main_window_restore_size"),
      std::vector<std::string>{"[window-resize] phase=repair_main_window_restore_size label=main "
                               "current_outer_logical_width=800 current_outer_logical_height=728 "
                               "next_outer_width=1280 next_outer_height=800 "
                               "work_area_outer_logical_size=2560x1400"});
}

// The minimum size is still set for a maximized window; only the resize and the fit are left out,
// and a line records the state that caused it.
TEST_F(WindowOperations, RepairSkipsMaximizedWindows) {
  LogCapture log;
  main->maximized = true;
  ASSERT_TRUE(app.finished(
      [&](Done done) { repair_main_window_after_restore(app.window("main"), std::move(done)); }));
  EXPECT_EQ(actions(app), std::vector<std::string>{"main.set_min_size(892x800)"});
  EXPECT_EQ(log.with_prefix("[window-state] phase=repair_main_window_after_restore_skipped"),
            std::vector<std::string>{
                "[window-state] phase=repair_main_window_after_restore_skipped label=main "
                "is_fullscreen=false is_maximized=true is_minimized=false"});
}

TEST_F(WindowOperations, FitToWorkArea) {
  // moved is the value the fit answers with. False with no requests is a normal outcome, not an
  // error.
  struct Row {
    std::string name;
    std::function<void(framework::MemoryWindowSystem&, MemoryWindow&)> arrange;
    bool moved;
    std::vector<std::string> actions;
    std::string line;  // a line the fit writes
  };
  const Row rows[] = {
      {"frame_28",
       [](framework::MemoryWindowSystem& windows, MemoryWindow& w) {
         // The outer height is 972 + 28 = 1000 in a work area of 900. It is cut to 900, which
         // leaves 872 inside the frame, and y drops from 50 to 0 so that the bottom edge fits. The
         // width 1200 at x = 10 already fits in 1440.
         w.position = {10, 50};
         w.inner = {1200, 972};
         w.frame = {0, 28};
         windows.monitors = {Monitor{"m", {0, 0}, {1440, 900}, 1, {0, 0}, {1440, 900}}};
       },
       true,
       {"main.set_size(1200x872)", "main.set_position(10, 0)"},
       "[WindowDiagnostics] after fit main window: outer_position=(10, 0), outer_size=1200x900, "
       "inner_size=1200x872"},
      {"half_off_screen",
       [](framework::MemoryWindowSystem&, MemoryWindow& w) {
         // Only x is out of range and becomes 0. The size is requested again although it doesn't
         // change, and it goes out before the position.
         w.position = {-500, 100};
       },
       true,
       {"main.set_size(1000x800)", "main.set_position(0, 100)"},
       "[WindowDiagnostics] before fit main window: outer_position=(-500, 100), "
       "outer_size=1000x828, inner_size=1000x800, scale_factor=1, work_area_position=(0, 0), "
       "work_area_size=1920x1050"},
      {"unchanged",
       [](framework::MemoryWindowSystem&, MemoryWindow&) {},
       false,
       {},
       "[WindowDiagnostics] fit main window unchanged: fitted_position=(100, 100), "
       "fitted_size=1000x828"},
      {"minimized",
       [](framework::MemoryWindowSystem&, MemoryWindow& w) { w.minimized = true; },
       false,
       {},
       "[window-state] phase=fit_main_window_to_work_area_skipped label=main is_fullscreen=false "
       "is_maximized=false is_minimized=true"},
      {"fullscreen",
       [](framework::MemoryWindowSystem&, MemoryWindow& w) { w.fullscreen = true; },
       false,
       {},
       "[window-state] phase=fit_main_window_to_work_area_skipped label=main is_fullscreen=true "
       "is_maximized=false is_minimized=false"},
      {"empty_work_area",
       [](framework::MemoryWindowSystem& windows, MemoryWindow&) {
         // One side of zero is enough to count as empty, here the width. Without this skip the
         // window would be fitted into an area of no width.
         windows.monitors = {Monitor{"m", {0, 0}, {0, 0}, 1, {0, 0}, {0, 900}}};
       },
       false,
       {},
       "[window-state] phase=fit_main_window_to_work_area_skipped label=main "
       "reason=empty_work_area"},
      {"no_monitor",
       [](framework::MemoryWindowSystem& windows, MemoryWindow&) { windows.monitors.clear(); },
       false,
       {},
       "[window-state] phase=fit_main_window_to_work_area_before label=main is_fullscreen=false "
       "is_maximized=false is_minimized=false is_visible=true outer_position=(100, 100) "
       "inner_size=1000x800 outer_size=1000x828 scale_factor=1 work_area_position=unavailable "
       "work_area_size=unavailable"},
  };
  for (const Row& row : rows) {
    LogCapture log;
    FakeApp fake(dir.path());
    auto state = fake.add("main");
    row.arrange(fake.windows(), *state);
    // The fit answers through a callback, so the answer is collected here and waited for below.
    Answer<Result<bool>> fitted;
    fit_main_window_to_work_area(fake.window("main"), fitted.callback());
    auto moved = fake.wait(fitted);
    // Two layers are checked before the value is read: that an answer came at all, and that it is
    // a success. The boolean inside is compared on the next line.
    ASSERT_TRUE(moved && *moved) << row.name;
    EXPECT_EQ(**moved, row.moved) << row.name;
    EXPECT_EQ(actions(fake), row.actions) << row.name;
    const auto messages = log.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), row.line), messages.end()) << row.name;
  }
}

// Halves round away from zero: 100.5 becomes 101 and -20.5 becomes -21. A value beyond the 32-bit
// range is clamped, so 3e9 becomes 2147483647 instead of overflowing.
TEST_F(WindowOperations, WidgetPositionRoundsAndLogs) {
  LogCapture log;
  ASSERT_TRUE(
      app.finished([&](Done done) { set_widget_position(app, 100.5, -20.5, std::move(done)); }));
  EXPECT_EQ(widget->position, (PhysicalPosition{101, -21}));
  ASSERT_TRUE(app.finished([&](Done done) { set_widget_position(app, 3e9, 0, std::move(done)); }));
  EXPECT_EQ(widget->position.x, 2147483647);
  EXPECT_EQ(log.with_prefix("[WidgetPosition] phase=set_widget_position_request"),
            (std::vector<std::string>{
                "[WidgetPosition] phase=set_widget_position_request x=100.5 y=-20.5 "
                "rounded_x=101 rounded_y=-21",
                "[WidgetPosition] phase=set_widget_position_request x=3000000000 y=0 "
                "rounded_x=2147483647 rounded_y=0"}));
  EXPECT_EQ(log.with_prefix("[WidgetPosition] phase=set_widget_position_after").size(), 2u);
}

TEST_F(WindowOperations, WidgetPositionFailureSkipsTheAfterLine) {
  LogCapture log;
  // The key has to equal the text of the request, with the coordinates already rounded to whole
  // numbers.
  app.journal->failing["widget.set_position(5, 6)"] = 1;
  ASSERT_FALSE(app.finished([&](Done done) { set_widget_position(app, 5, 6, std::move(done)); }));
  EXPECT_EQ(log.with_prefix("[WidgetPosition] phase=set_widget_position_request").size(), 1u);
  EXPECT_TRUE(log.with_prefix("[WidgetPosition] phase=set_widget_position_after").empty());
}

TEST_F(WindowOperations, MoveWidgetByScalesAndRounds) {
  struct Row {
    double dx, dy, scale;
    PhysicalPosition expected;
  };
  // The offset is multiplied by the scale, rounded and added to (100, 100): 0.2 * 2 = 0.4 adds
  // nothing, 0.25 * 2 = 0.5 adds 1. In the last row the offset is clamped before the addition, so
  // y is -2147483648 + 100 = -2147483548, and the sum for x is held at the maximum.
  const Row rows[] = {
      {10, -5, 2, {120, 90}},
      {0.2, 0, 2, {100, 100}},
      {0.25, 0, 2, {101, 100}},
      {1e10, -1e10, 1, {2147483647, -2147483548}},
  };
  for (const Row& row : rows) {
    FakeApp fake(dir.path());
    auto state = fake.add("widget");
    fake.windows().monitors.front().scale_factor = row.scale;
    ASSERT_TRUE(
        fake.finished([&](Done done) { move_widget_by(fake, row.dx, row.dy, std::move(done)); }));
    EXPECT_EQ(state->position, row.expected) << row.dx;
  }
}

TEST_F(WindowOperations, FastDragAddsToTheRequestedPosition) {
  // The window manager has not reported the first move yet: each move answers once its wait has
  // run out, and the next one adds to what was requested.
  app.windows().late_configures = true;
  // The first move is taken apart to show that it has no answer while the window manager is
  // silent, and gets a successful one once the wait has expired.
  Answer<Result<void>> first;
  move_widget_by(app, 10, 0, first.callback());
  EXPECT_FALSE(first.has_value());
  app.windows().expire_geometry_waits();
  auto moved = app.wait(first);
  ASSERT_TRUE(moved && *moved);
  // The wait has to expire inside the started call, after the move was requested; finished returns
  // only once the answer is there.
  auto move_and_expire = [&](double dx, double dy) {
    return app.finished([&](Done done) {
      move_widget_by(app, dx, dy, std::move(done));
      app.windows().expire_geometry_waits();
    });
  };
  ASSERT_TRUE(move_and_expire(10, 0));
  ASSERT_TRUE(move_and_expire(5, 5));
  EXPECT_EQ(actions(app), (std::vector<std::string>{"widget.set_position(110, 100)",
                                                    "widget.set_position(120, 100)",
                                                    "widget.set_position(125, 105)"}));
  // The reported position has not changed at all. Had each move started from it, the second would
  // have asked for (110, 100) again and part of the drag would be lost.
  EXPECT_EQ(widget->position, (PhysicalPosition{100, 100}));
  // Moved elsewhere by the window manager (a drag): the reported position counts again.
  app.windows().late_configures = false;
  ASSERT_TRUE(start_widget_drag(app));
  // This matches neither the last request nor the position it started from, so the old request no
  // longer applies and the move gives (501, 501).
  widget->position = {500, 500};
  ASSERT_TRUE(app.finished([&](Done done) { move_widget_by(app, 1, 1, std::move(done)); }));
  EXPECT_EQ(widget->position, (PhysicalPosition{501, 501}));
}

// Showing main fits it into the work area; the answer, the event and the focus wait until the
// window manager has carried the fit out.
TEST_F(WindowOperations, ShowMainWindowAnswersOnceTheFitIsCarriedOut) {
  LogCapture log;
  main->visible = false;
  main->position = {-500, 100};
  app.windows().late_configures = true;
  Answer<Result<void>> shown;
  show_main_window(app, shown.callback());
  // Runs the main thread for the whole settle time and expects no answer, so work that was merely
  // posted can't be mistaken for the wait on the window manager.
  EXPECT_FALSE(app.memory.run_until([&] { return shown.has_value(); }, kSettle));
  EXPECT_TRUE(app.events.empty());
  EXPECT_EQ(main->position, (PhysicalPosition{-500, 100}));
  // Shows that the answer is held back by exactly one outstanding geometry wait, which the
  // delivery below releases.
  EXPECT_EQ(app.windows().open_geometry_waits(), 1u);
  app.windows().deliver_configures();
  auto answered = app.wait(shown);
  ASSERT_TRUE(answered && *answered);
  EXPECT_EQ(main->position, (PhysicalPosition{0, 100}));
  ASSERT_FALSE(app.events.empty());
  EXPECT_EQ(app.events[0].event, "main-window-taskbar-hidden-changed");
  EXPECT_EQ(log.with_prefix("[WindowDiagnostics] after fit main window"),
            std::vector<std::string>{"[WindowDiagnostics] after fit main window: "
                                     "outer_position=(0, 100), outer_size=1000x828, "
                                     "inner_size=1000x800"});
  const auto acts = actions(app);
  const auto move = std::find(acts.begin(), acts.end(), "main.set_position(0, 100)");
  const auto focus = std::find(acts.begin(), acts.end(), "main.set_focus");
  // The order of the journal confirms it from the other side: focus is requested after the move
  // that brings the window back into the work area.
  EXPECT_LT(move, focus);
}

TEST(WidgetMoveOrigin, Rule) {
  // The first position is the one last requested, the second the one reported when that request
  // was made. A report equal to the second means that the move is still pending, so the next move
  // starts from the request.
  const WidgetRequestedPosition last{{120, 100}, {110, 100}};
  EXPECT_EQ(widget_move_origin({110, 100}, last), (PhysicalPosition{120, 100}));  // pending
  EXPECT_EQ(widget_move_origin({120, 100}, last), (PhysicalPosition{120, 100}));  // reported
  EXPECT_EQ(widget_move_origin({300, 40}, last), (PhysicalPosition{300, 40}));    // moved away
  EXPECT_EQ(widget_move_origin({110, 100}, std::nullopt), (PhysicalPosition{110, 100}));
}

// A widget that doesn't take focus is asked again, up to four times in all. Ending without focus
// is answered with false and isn't an error.
TEST_F(WindowOperations, FocusWidgetRetries) {
  struct Row {
    int focus_on_attempt;
    bool expected;
    int requests;
    std::size_t pauses;
  };
  // A pause lies between two attempts, not after the last: success on the third attempt takes two
  // pauses, and four failed attempts take three. An attempt number of 0 stands for a window that
  // doesn't take focus at all.
  const Row rows[] = {{1, true, 1, 0}, {3, true, 3, 2}, {0, false, 4, 3}};
  for (const Row& row : rows) {
    FakeApp fake(dir.path());
    auto state = fake.add("widget");
    state->focus_on_attempt = row.focus_on_attempt;
    std::optional<Result<bool>> focused;
    int answers = 0;
    focus_widget_window(fake, [&](Result<bool> answer) {
      focused = std::move(answer);
      ++answers;
    });
    // Counted because the callback has to run once only, however many attempts were made.
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(focused && *focused);
    const Result<bool>& answer = *focused;
    EXPECT_EQ(*answer, row.expected);
    EXPECT_EQ(state->focus_requests, row.requests);
    EXPECT_EQ(fake.pauses,
              std::vector<std::chrono::milliseconds>(row.pauses, std::chrono::milliseconds(16)));
  }
}

// Diagnostics must not disturb what they describe: a failing query turns only its own field into
// "unavailable", and the rest of the line is still written.
TEST_F(WindowOperations, DiagnosticsWithFailingQueries) {
  LogCapture log;
  app.journal->failing["main.scale_factor"] = 1;
  log_window_state("main_window_event_resized", app.window("main"));
  EXPECT_EQ(log.messages().back(),
            "[window-state] phase=main_window_event_resized label=main is_fullscreen=false "
            "is_maximized=false is_minimized=false is_visible=true outer_position=(100, 100) "
            "inner_size=1000x800 outer_size=1000x828 scale_factor=unavailable "
            "work_area_position=(0, 0) work_area_size=1920x1050");
  // A missing widget is logged as missing and isn't built for the sake of the log line; the empty
  // action list at the end covers both calls.
  app.windows().remove("widget");
  log_widget_window_state("show_widget_window", app);
  EXPECT_EQ(log.messages().back(), "[WidgetPosition] phase=show_widget_window window=missing");
  EXPECT_EQ(actions(app), std::vector<std::string>{});
}

// A missing main window counts as success here. The log line then names the minimum that would
// have applied, in place of a request.
TEST_F(WindowOperations, SyncExistingMinSize) {
  LogCapture log;
  ASSERT_TRUE(sync_existing_main_window_min_size(app));
  EXPECT_EQ(actions(app), std::vector<std::string>{"main.set_min_size(892x800)"});
  app.windows().remove("main");
  ASSERT_TRUE(sync_existing_main_window_min_size(app));
  EXPECT_EQ(log.with_prefix("[window-min-size] phase=sync_existing_main_window"),
            (std::vector<std::string>{
                "[window-min-size] phase=sync_existing_main_window label=main window_exists=true",
                "[window-min-size] phase=sync_existing_main_window label=main "
                "window_exists=false target_min_width=892 target_min_height=800"}));
}

}  // namespace
}  // namespace lumo::native::window
