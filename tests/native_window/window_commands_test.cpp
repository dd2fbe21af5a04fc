/*
 * Runs the window commands by name with JSON payloads and checks their table, argument checks,
 * answers and errors. The fixture builds the command list with a factory whose ports forward to
 * one `FakeApp`, so a test can prepare state there and inspect it after a call. `call` hides
 * whether a command answers directly or through a responder, and gives back one result in both
 * cases.
 */
#include <gtest/gtest.h>

#include "fake_app_port.h"
#include "lib/dispatcher.h"
#include "log_capture.h"
#include "native/window/unread_projection.h"
#include "native/window/window_command_table.h"
#include "native/window/window_visibility.h"

namespace lumo::native::window {
namespace {

using testing::FakeApp;
using testing::TempDir;

// Hands the commands a port onto one shared fake.
class SharedPort final : public AppPort {
 public:
  // The port borrows the fake and does not own it. The factory gives away a new port on each call,
  // so state that must outlast a port lives in the fake.
  explicit SharedPort(FakeApp& app) : m_app(app) {}
  WindowState& state() override { return m_app.state(); }
  std::optional<Window> find_window(const std::string& l) override { return m_app.find_window(l); }
  Result<void, BuildWindowError> build_window_from_config(const std::string& l, bool a) override {
    return m_app.build_window_from_config(l, a);
  }
  Result<void> emit(const std::string& e, const Json& p) override { return m_app.emit(e, p); }
  Result<void> emit_to(const std::string& l, const std::string& e, const Json& p) override {
    return m_app.emit_to(l, e, p);
  }
  Result<void> set_app_taskbar_visible(bool v) override { return m_app.set_app_taskbar_visible(v); }
  Result<void> set_badge_count(const std::string& t, std::optional<std::uint32_t> c) override {
    return m_app.set_badge_count(t, c);
  }
  Result<std::filesystem::path> config_dir() override { return m_app.config_dir(); }
  void after(std::chrono::milliseconds d, std::function<void()> then) override {
    m_app.after(d, std::move(then));
  }

 private:
  FakeApp& m_app;
};

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add("main");
    // The widget starts off screen; a test that needs it visible sets that itself.
    app.add("widget")->visible = false;
    // The lambda captures the fixture, so the commands may be used only while the fixture lives.
    commands = window_port_commands(
        [this](const framework::AppHandle&) { return std::make_unique<SharedPort>(app); });
  }

  // The reference points into `commands`, so it holds only while that vector is unchanged. An
  // unknown name throws, which makes the running test fail.
  const lib::Command& command(const std::string& name) {
    for (const auto& c : commands) {
      if (c.name == name)
        return c;
    }
    throw std::runtime_error("no command " + name);
  }
  // Returns the command's own result, or the error "no answer" if a deferred command gave none, so
  // a test sees a failed result in either case.
  lib::CommandResult call(const std::string& name, const Json& payload) {
    const lib::Command& c = command(name);
    if (!c.deferred)
      return c.body({payload}, lib::CommandContext{});
    // The fake's pauses are over at once and its window manager answers at once: the main loop
    // turns until the steps that hop to a worker are done.
    testing::Answer<lib::CommandResult> answer;
    // The answer arrives through the callback, possibly after this call has returned, so `answer`
    // has to stay alive until the wait below is over.
    c.deferred({payload}, lib::CommandContext{}, lib::Responder(name, answer.callback()));
    auto answered = app.wait(answer);
    if (!answered)
      return fail(lib::CommandError("no answer"));
    return std::move(*answered);
  }

  // The order of these members matters: `app` is built from the path of `dir`. Destruction runs
  // backwards, so the commands go first and the directory last.
  TempDir dir;
  FakeApp app{dir.path()};
  std::vector<lib::Command> commands;
};

TEST_F(WindowCommands, NamesModesAndArguments) {
  struct Row {
    std::string name;
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {"show_main_window", {}},
      {"hide_to_widget", {}},
      {"toggle_main_window", {}},
      {"show_widget_window", {}},
      {"hide_widget_window", {}},
      {"set_widget_session_enabled", {"enabled"}},
      {"get_main_window_taskbar_hidden_state", {}},
      {"update_unread_count", {"unreadCount"}},
      {"ensure_main_window_size", {"minWidth", "minHeight", "targetWidth", "targetHeight"}},
      {"set_widget_position", {"x", "y"}},
      {"move_widget_by", {"dx", "dy"}},
      {"start_widget_drag", {}},
      {"focus_widget_window", {}},
  };
  // The equal size, together with the lookup of each distinct name below, proves that the table
  // holds these commands and no others. A new command needs a row here.
  ASSERT_EQ(commands.size(), std::size(rows));
  for (const Row& row : rows) {
    const lib::Command& c = command(row.name);
    EXPECT_EQ(c.mode, lib::CommandMode::Async) << row.name;
    std::vector<std::string> keys;
    for (const auto& a : c.args)
      keys.push_back(a.key);
    // The vectors are compared in order, so the order of the arguments is checked as well as their
    // names.
    EXPECT_EQ(keys, row.keys) << row.name;
  }
}

TEST_F(WindowCommands, UnreadCountOutsideU32IsRejectedBeforeTheBody) {
  // A starting value other than zero shows that the rejected calls below left the count alone.
  app.state().set_last_unread_count(3);
  // The two payloads lie one step outside the u32 range, at -1 and at 4294967296. The error text
  // is compared whole, including the argument and command names.
  const std::pair<Json, std::string> rows[] = {
      {Json{{"unreadCount", -1}},
       "invalid args `unreadCount` for command `update_unread_count`: invalid value: integer "
       "`-1`, expected u32"},
      {Json{{"unreadCount", 4294967296}},
       "invalid args `unreadCount` for command `update_unread_count`: invalid value: integer "
       "`4294967296`, expected u32"},
  };
  for (const auto& [payload, error] : rows) {
    auto result = call("update_unread_count", payload);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value, Json(error));
  }
  EXPECT_EQ(app.state().last_unread_count(), 3u);
  // The largest u32 is still accepted. The command answers null, and the count shows up in the
  // state and in the payload of the last event.
  auto accepted = call("update_unread_count", Json{{"unreadCount", 4294967295u}});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(*accepted, Json(nullptr));
  EXPECT_EQ(app.state().last_unread_count(), 4294967295u);
  EXPECT_EQ(app.events.back().payload, Json(4294967295u));
}

TEST_F(WindowCommands, AnswersAndErrors) {
  EXPECT_EQ(*call("get_main_window_taskbar_hidden_state", Json::object()),
            (Json{{"hidden", false}}));
  // The window manager focuses a widget that is on screen.
  app.window_state("widget").visible = true;
  EXPECT_EQ(*call("focus_widget_window", Json::object()), Json(true));
  ASSERT_TRUE(call("set_widget_session_enabled", Json{{"enabled", true}}));
  EXPECT_TRUE(app.state().widget_session_enabled.load());
  // The open window and its configuration entry are both removed, so the command has neither a
  // window to show nor an entry to build one from. This comes last because it leaves the fixture
  // without a main window.
  app.windows().remove("main");
  app.configured.erase("main");
  auto missing = call("show_main_window", Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value, Json("window config not found: main"));
}

}  // namespace
}  // namespace lumo::native::window
