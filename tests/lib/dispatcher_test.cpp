#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "lib/dispatcher.h"

namespace lumo::lib {
namespace {

// A window's own web view showing a local page: it carries the window's label.
framework::Caller local_page(std::string window) {
  return {window, window, "app://localhost/index.html", true};
}

// A mini-app: the child web view "pexo-child-<id>" inside the window "main".
framework::Caller mini_app(std::string url, bool local) {
  return {"main", "pexo-child-7", std::move(url), local};
}

// Argument records shaped like the application's own.
struct QueryArgs {
  std::string sql;
  std::vector<Json> params;
  static constexpr auto fields() {
    return std::tuple{record::field("sql", &QueryArgs::sql),
                      record::field("params", &QueryArgs::params)};
  }
};

struct TailArgs {
  std::optional<std::uint32_t> lines;
  static constexpr auto fields() { return std::tuple{record::field("lines", &TailArgs::lines)}; }
};

struct LineArgs {
  std::string level;
  std::string message;
  std::optional<std::int64_t> timestamp;
  static constexpr auto fields() {
    return std::tuple{record::field("level", &LineArgs::level),
                      record::field("message", &LineArgs::message),
                      record::field("timestamp", &LineArgs::timestamp)};
  }
};

struct UnreadArgs {
  std::uint32_t unread_count = 0;
  static constexpr auto fields() {
    return std::tuple{record::field("unreadCount", &UnreadArgs::unread_count)};
  }
};

struct PathArgs {
  std::string path;
  static constexpr auto fields() { return std::tuple{record::field("path", &PathArgs::path)}; }
};

struct HideArgs {
  std::optional<bool> hide_current_window;
  static constexpr auto fields() {
    return std::tuple{record::field("hideCurrentWindow", &HideArgs::hide_current_window)};
  }
};

struct ValueArgs {
  std::int64_t value = 0;
  static constexpr auto fields() { return std::tuple{record::field("value", &ValueArgs::value)}; }
};

// A table of commands shaped like the application's own, with bodies that record their runs.
struct Fixture {
  std::vector<std::string> runs;
  std::vector<std::function<void()>> tasks;
  std::shared_ptr<CommandTable> table = std::make_shared<CommandTable>();

  Fixture() {
    auto record_run = [this](std::string name) {
      return [this, name](const auto&, const CommandContext&) -> CommandResult {
        runs.push_back(name);
        return Json(nullptr);
      };
    };
    // The body answers the record it was handed.
    EXPECT_TRUE(table->add(command<QueryArgs>(
        "db_query", CommandMode::Sync,
        [this](QueryArgs args, const CommandContext&) -> CommandResult {
          runs.push_back("db_query");
          return Json{{"sql", std::move(args.sql)}, {"params", std::move(args.params)}};
        })));
    EXPECT_TRUE(table->add(command<TailArgs>(
        "read_log_tail", CommandMode::Sync, [this](const TailArgs& args, const CommandContext&) {
          runs.push_back("read_log_tail");
          return CommandResult(args.lines ? Json(*args.lines) : Json());
        })));
    EXPECT_TRUE(table->add(command<LineArgs>(
        "log_frontend", CommandMode::Sync,
        [this](const LineArgs& args, const CommandContext&) -> CommandResult {
          runs.push_back(args.timestamp ? "log_frontend:ts" : "log_frontend:none");
          return Json(nullptr);
        })));
    EXPECT_TRUE(table->add(command<UnreadArgs>("update_unread_count", CommandMode::Async,
                                               record_run("update_unread_count"))));
    EXPECT_TRUE(
        table->add(command<NoArgs>("register_open_quick_settings_shortcut", CommandMode::Async,
                                   record_run("register_open_quick_settings_shortcut"))));
    EXPECT_TRUE(
        table->add(command<PathArgs>("open_path", CommandMode::Async,
                                     [](const PathArgs&, const CommandContext&) -> CommandResult {
                                       return fail(CommandError("打开文件失败"));
                                     })));
    EXPECT_TRUE(table->add(command<HideArgs>(
        "start_screenshot_session", CommandMode::Async,
        [](const HideArgs&, const CommandContext&) -> CommandResult {
          return fail(CommandError::record({{"code", "permissionDenied"}, {"message", "denied"}}));
        })));
  }

  struct Outcome {
    bool handled = false;
    std::optional<CommandResult> result;
  };

  Outcome call(std::string name, Json payload, framework::Caller caller = local_page("main"),
               bool bytes = false,
               std::map<std::string, std::string, std::less<>> repeated_fields = {}) {
    auto queue = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    Dispatcher dispatcher(table, {}, queue);
    Outcome outcome;
    outcome.handled = dispatcher.handle(
        {std::move(name), std::move(payload), bytes, std::move(caller), std::move(repeated_fields)},
        [&outcome](CommandResult r) { outcome.result = std::move(r); });
    // Asynchronous commands answer from their task; run the queued tasks as the runtime would.
    for (auto& task : tasks)
      task();
    tasks.clear();
    return outcome;
  }
};

struct DispatchCase {
  const char* name;
  const char* command;
  const char* payload;
  const char* rejection;  // nullptr: resolves
  const char* body_run;   // the body that ran, nullptr when none may run
};

class DispatchTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, ReadsArgumentsBeforeTheBody) {
  const auto& c = GetParam();
  Fixture f;
  auto outcome = f.call(c.command, Json::parse(c.payload));
  ASSERT_TRUE(outcome.handled);
  ASSERT_TRUE(outcome.result.has_value());
  if (c.rejection == nullptr) {
    EXPECT_TRUE(outcome.result->has_value()) << outcome.result->error().value.dump();
  } else {
    ASSERT_FALSE(outcome.result->has_value());
    EXPECT_EQ(outcome.result->error().value, Json(c.rejection));
  }
  if (c.body_run == nullptr) {
    EXPECT_TRUE(f.runs.empty());
  } else {
    EXPECT_EQ(f.runs, std::vector<std::string>{c.body_run});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DispatchTest,
    testing::Values(
        DispatchCase{"missing_params", "db_query", R"({"sql":"select 1"})",
                     "invalid args `params` for command `db_query`: command db_query missing "
                     "required key params",
                     nullptr},
        DispatchCase{"empty_params", "db_query", R"({"sql":"select 1","params":[]})", nullptr,
                     "db_query"},
        DispatchCase{"payload_not_object", "db_query", R"([1,2])",
                     "invalid args `sql` for command `db_query`: command db_query missing required "
                     "key sql",
                     nullptr},
        DispatchCase{"null_required", "db_query", R"({"sql":null,"params":[]})",
                     "invalid args `sql` for command `db_query`: invalid type: null, expected a "
                     "string",
                     nullptr},
        DispatchCase{"default_lines", "read_log_tail", R"({})", nullptr, "read_log_tail"},
        DispatchCase{"negative_lines", "read_log_tail", R"({"lines":-1})",
                     "invalid args `lines` for command `read_log_tail`: invalid value: integer "
                     "`-1`, expected u32",
                     nullptr},
        DispatchCase{"null_timestamp", "log_frontend",
                     R"({"level":"info","message":"m","timestamp":null})", nullptr,
                     "log_frontend:none"},
        DispatchCase{"timestamp", "log_frontend", R"({"level":"info","message":"m","timestamp":5})",
                     nullptr, "log_frontend:ts"},
        DispatchCase{"unread_out_of_range", "update_unread_count", R"({"unreadCount":4294967296})",
                     "invalid args `unreadCount` for command `update_unread_count`: invalid value: "
                     "integer `4294967296`, expected u32",
                     nullptr},
        DispatchCase{"unread_max", "update_unread_count", R"({"unreadCount":4294967295})", nullptr,
                     "update_unread_count"},
        DispatchCase{"extra_keys_ignored", "register_open_quick_settings_shortcut",
                     R"({"shortcut":"Ctrl+Q"})", nullptr, "register_open_quick_settings_shortcut"},
        DispatchCase{"error_text", "open_path", R"({"path":"/tmp"})", "打开文件失败", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispatcherTest, TheBodyIsHandedTheRecordReadFromThePayload) {
  Fixture f;
  auto query = f.call("db_query", R"({"params":[1,"a",null],"x":0,"sql":"select ?"})"_json);
  ASSERT_TRUE(query.result && query.result->has_value());
  EXPECT_EQ((*query.result)->dump(), R"({"sql":"select ?","params":[1,"a",null]})");
  // An optional field: the value when given, absent when missing or null.
  const std::pair<const char*, Json> tails[] = {
      {R"({"lines":5})", Json(5)}, {R"({})", Json()}, {R"({"lines":null})", Json()}};
  for (const auto& [payload, answer] : tails) {
    auto tail = f.call("read_log_tail", Json::parse(payload));
    ASSERT_TRUE(tail.result && tail.result->has_value()) << payload;
    EXPECT_EQ(**tail.result, answer) << payload;
  }
}

TEST(CommandTest, DeclaresTheFieldsOfItsRecordInOrder) {
  const Command line =
      command<LineArgs>("log_frontend", CommandMode::Sync,
                        [](const LineArgs&, const CommandContext&) -> CommandResult { return {}; });
  EXPECT_EQ(line.args, (std::vector<ArgDecl>{{"level", "a string", true},
                                             {"message", "a string", true},
                                             {"timestamp", "i64", false}}));
  const Command none =
      command<NoArgs>("no_arguments", CommandMode::Sync,
                      [](NoArgs, const CommandContext&) -> CommandResult { return {}; });
  EXPECT_TRUE(none.args.empty());
}

TEST(DispatcherTest, UnknownNamesAreLeftUnhandled) {
  Fixture f;
  for (const char* name :
       {"DB_QUERY", "db_query ", " db_query", "db_quer", "plugin:event|emit", ""}) {
    auto outcome = f.call(name, Json::object());
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_FALSE(outcome.result.has_value()) << name;
  }
}

TEST(DispatcherTest, OnlyLocalPagesOfApplicationWindowsMayCall) {
  struct Row {
    framework::Caller caller;
    bool allowed;
  };
  const std::vector<Row> rows = {
      {local_page("main"), true},
      {local_page("widget"), true},
      {local_page("call-share-controls"), true},
      {local_page("call-share-members"), true},
      {local_page("call"), false},
      {{"main", "main", "https://example.com/", false}, false},
      // A mini-app that navigated itself to the application's page is still a mini-app.
      {mini_app("app://localhost/index.html", true), false},
      {mini_app("https://mini.example.com/", false), false},
      // The mini-app's own top document on its first origin: the bridge's caller, still no
      // application caller.
      {{"main", "pexo-child-7", "https://mini.example.com/", false, true, true}, false},
      {{"main", "pexo-child-7", "app://localhost/index.html", true, true, true}, false},
      // A child web view named like an application window is not that window's own web view.
      {{"main", "widget", "app://localhost/index.html", true}, false},
      {{"main", "", "app://localhost/index.html", true}, false},
  };
  for (const auto& row : rows) {
    Fixture f;
    auto outcome = f.call("db_query", R"({"sql":"x","params":[]})"_json, row.caller);
    ASSERT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(outcome.result->has_value(), row.allowed)
        << row.caller.window_label << "/" << row.caller.webview_label;
    if (!row.allowed) {
      EXPECT_EQ(outcome.result->error().value, Json("Command db_query not allowed by ACL"));
      EXPECT_TRUE(f.runs.empty());
    }
  }
  // The caller check comes before the lookup: an unknown name from a mini-app is refused too.
  Fixture f;
  auto outcome =
      f.call("no_such_command", Json::object(), mini_app("app://localhost/index.html", true));
  ASSERT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.result->error().value, Json("Command no_such_command not allowed by ACL"));
}

TEST(DispatcherTest, BytesPayloadIsRejectedPerKey) {
  Fixture f;
  auto outcome = f.call("db_query", Json(nullptr), local_page("main"), true);
  ASSERT_TRUE(outcome.result.has_value());
  EXPECT_EQ(outcome.result->error().value,
            Json("invalid args `sql` for command `db_query`: command db_query expected a value for "
                 "key sql but the IPC call used a bytes payload"));
  // A command without arguments does not look at the payload at all.
  auto no_args =
      f.call("register_open_quick_settings_shortcut", Json(nullptr), local_page("main"), true);
  EXPECT_TRUE(no_args.result->has_value());
}

TEST(DispatcherTest, RepeatedFieldsRejectTheArgumentThatHoldsThem) {
  Fixture f;
  auto outcome = f.call("db_query", R"({"sql":"b","params":[]})"_json, local_page("main"), false,
                        {{"sql", "sql"}});
  ASSERT_FALSE(outcome.result->has_value());
  EXPECT_EQ(outcome.result->error().value,
            Json("invalid args `sql` for command `db_query`: duplicate field `sql`"));
  EXPECT_TRUE(f.runs.empty());
  // A repeat under a key that no argument reads changes nothing.
  auto ignored = f.call("db_query", R"({"sql":"b","params":[],"x":{}})"_json, local_page("main"),
                        false, {{"x", "y"}});
  EXPECT_TRUE(ignored.result->has_value());
}

TEST(DispatcherTest, ScreenshotErrorsRejectWithTheirRecord) {
  Fixture f;
  auto outcome = f.call("start_screenshot_session", Json::object());
  ASSERT_FALSE(outcome.result->has_value());
  EXPECT_EQ(outcome.result->error().value.dump(),
            R"({"code":"permissionDenied","message":"denied"})");
}

// Each executor as a queue of its own, so a test sees where a command's body ran.
struct Executors3 {
  std::vector<std::function<void()>> worker;
  std::vector<std::function<void()>> blocking;
};

TEST(DispatcherTest, EachModeRunsOnItsOwnExecutor) {
  auto table = std::make_shared<CommandTable>();
  std::vector<std::string> runs;
  auto body = [&runs](std::string name) {
    return [&runs, name](NoArgs, const CommandContext&) -> CommandResult {
      runs.push_back(name);
      return Json(name);
    };
  };
  ASSERT_TRUE(table->add(command<NoArgs>("on_main_thread", CommandMode::Sync, body("main"))));
  ASSERT_TRUE(table->add(command<NoArgs>("on_the_runtime", CommandMode::Async, body("worker"))));
  ASSERT_TRUE(
      table->add(command<NoArgs>("on_the_blocking_pool", CommandMode::Blocking, body("blocking"))));
  Executors3 queues;
  Dispatcher dispatcher(
      table, {},
      {[&](std::function<void()> task) { queues.worker.push_back(std::move(task)); },
       [&](std::function<void()> task) { queues.blocking.push_back(std::move(task)); }});
  std::vector<std::string> answers;
  auto respond = [&answers](CommandResult result) {
    answers.push_back(result->get<std::string>());
  };
  for (const char* name : {"on_main_thread", "on_the_runtime", "on_the_blocking_pool"})
    ASSERT_TRUE(dispatcher.handle({name, Json::object(), false, local_page("main")}, respond));
  // Only the synchronous body ran while handling; the others wait in their executor's queue.
  EXPECT_EQ(runs, std::vector<std::string>{"main"});
  ASSERT_EQ(queues.worker.size(), 1u);
  ASSERT_EQ(queues.blocking.size(), 1u);
  queues.blocking.front()();
  queues.worker.front()();
  EXPECT_EQ(answers, (std::vector<std::string>{"main", "blocking", "worker"}));
}

// A thread per task: nothing but the lanes keeps tasks in order.
void run_on_new_thread(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

TEST(DispatcherTest, AnOrderGroupKeepsEachCallersOrderAndLetsCallersOverlap) {
  auto table = std::make_shared<CommandTable>();
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::vector<std::int64_t>> seen;  // web view -> values in run order
  bool release_widget = false;
  Command grouped = command<ValueArgs>(
      "ordered_write", CommandMode::Blocking,
      [&](const ValueArgs& args, const CommandContext& context) -> CommandResult {
        const auto value = args.value;
        if (context.caller.webview_label == "widget") {
          // The widget's first call holds its lane until main's calls are done.
          std::unique_lock lock(mutex);
          changed.wait_for(lock, std::chrono::seconds(20), [&] { return release_widget; });
        } else {
          // Random short pauses: an unordered pool would reorder these.
          thread_local std::minstd_rand jitter(std::random_device{}());
          std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 300));
        }
        std::lock_guard lock(mutex);
        seen[context.caller.webview_label].push_back(value);
        changed.notify_all();
        return Json(value);
      });
  grouped.order_group = "writes";
  ASSERT_TRUE(table->add(std::move(grouped)));
  Dispatcher dispatcher(table, {}, {run_on_new_thread, run_on_new_thread});
  std::atomic<int> answered = 0;
  auto respond = [&answered](CommandResult) { ++answered; };
  constexpr int kCalls = 60;
  ASSERT_TRUE(dispatcher.handle({"ordered_write", Json{{"value", -1}}, false, local_page("widget")},
                                respond));
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(dispatcher.handle({"ordered_write", Json{{"value", i}}, false, local_page("main")},
                                  respond));
  }
  {
    // Main's calls all finish while the widget's lane is still held.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return seen["main"].size() == kCalls; }));
    EXPECT_TRUE(seen["widget"].empty());
    release_widget = true;
    changed.notify_all();
  }
  std::vector<std::int64_t> expected;
  for (int i = 0; i < kCalls; ++i)
    expected.push_back(i);
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20),
                               [&] { return seen["widget"].size() == 1u; }));
  EXPECT_EQ(seen["main"], expected);
  lock.unlock();
  for (int i = 0; i < 200 && answered.load() < kCalls + 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(answered.load(), kCalls + 1);
}

// A command that answers later: its body hands the responder to a "timer" and returns.
TEST(DispatcherTest, ADeferredCommandFreesItsWorkerAndAnswersOnce) {
  auto table = std::make_shared<CommandTable>();
  std::vector<Responder> timers;
  ASSERT_TRUE(table->add(deferred_command<ValueArgs>(
      "wait_then_answer", CommandMode::Async,
      [&timers](const ValueArgs& args, const CommandContext&, Responder later) {
        EXPECT_EQ(args.value, 7);
        timers.push_back(std::move(later));
      })));
  ASSERT_TRUE(table->add(command<NoArgs>(
      "answer_at_once", CommandMode::Async,
      [](NoArgs, const CommandContext&) -> CommandResult { return Json("quick"); })));
  // One worker: a task runs only once the one before it has returned.
  std::vector<std::function<void()>> worker;
  Dispatcher dispatcher(table, {},
                        [&](std::function<void()> task) { worker.push_back(std::move(task)); });
  std::vector<std::pair<std::string, CommandResult>> answers;
  auto respond_as = [&answers](std::string who) {
    return [&answers, who](CommandResult result) { answers.emplace_back(who, std::move(result)); };
  };
  ASSERT_TRUE(dispatcher.handle({"wait_then_answer", Json{{"value", 7}}, false, local_page("main")},
                                respond_as("first")));
  ASSERT_TRUE(dispatcher.handle({"answer_at_once", Json::object(), false, local_page("main")},
                                respond_as("second")));
  for (auto& task : worker)
    task();
  worker.clear();
  // The second command ran and answered while the first still waits for its timer.
  ASSERT_EQ(timers.size(), 1u);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, "second");
  EXPECT_EQ(*answers[0].second, Json("quick"));

  // The timer fires on another thread; a second answer is dropped.
  std::thread timer([&] {
    EXPECT_TRUE(timers[0].answer(Json(true)));
    EXPECT_FALSE(timers[0].answer(fail(CommandError("late"))));
  });
  timer.join();
  timers.clear();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].first, "first");
  EXPECT_EQ(*answers[1].second, Json(true));

  // Bad arguments reject the call before the body runs, as for any command.
  ASSERT_TRUE(dispatcher.handle(
      {"wait_then_answer", Json{{"value", "x"}}, false, local_page("main")}, respond_as("bad")));
  for (auto& task : worker)
    task();
  EXPECT_TRUE(timers.empty());
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_FALSE(answers[2].second);
  EXPECT_EQ(answers[2].second.error().value,
            Json("invalid args `value` for command `wait_then_answer`: invalid type: string "
                 "\"x\", expected i64"));
}

TEST(DispatcherTest, ADeferredCommandRejectsWithTheUsualErrorShapes) {
  auto table = std::make_shared<CommandTable>();
  auto deferred = [](std::string name, auto body) {
    return deferred_command<NoArgs>(std::move(name), CommandMode::Sync, std::move(body));
  };
  ASSERT_TRUE(table->add(deferred("rejects_with_text", [](auto&&, auto&&, Responder later) {
    later.answer(fail(CommandError("打开文件失败")));
  })));
  ASSERT_TRUE(table->add(deferred("rejects_with_record", [](auto&&, auto&&, Responder later) {
    later.answer(fail(CommandError::record({{"code", "busy"}, {"message", "busy"}})));
  })));
  ASSERT_TRUE(table->add(deferred("never_answers", [](auto&&, auto&&, Responder) {})));
  ASSERT_TRUE(table->add(deferred("throws_before_answering", [](auto&&, auto&&, Responder) {
    throw std::runtime_error("boom");
  })));
  Dispatcher dispatcher(table, {}, [](std::function<void()> task) { task(); });
  const std::pair<const char*, Json> rows[] = {
      {"rejects_with_text", Json("打开文件失败")},
      {"rejects_with_record", Json{{"code", "busy"}, {"message", "busy"}}},
      {"never_answers", Json("command never_answers failed: no answer")},
      {"throws_before_answering", Json("command throws_before_answering failed: boom")},
  };
  for (const auto& [name, error] : rows) {
    std::vector<CommandResult> answers;
    ASSERT_TRUE(
        dispatcher.handle({name, Json::object(), false, local_page("main")},
                          [&answers](CommandResult r) { answers.push_back(std::move(r)); }));
    ASSERT_EQ(answers.size(), 1u) << name;
    ASSERT_FALSE(answers[0]) << name;
    EXPECT_EQ(answers[0].error().value, error) << name;
  }
}

TEST(CommandTableTest, RejectsBadAndDuplicateNames) {
  CommandTable table;
  auto body = [](const CallPayload&, const CommandContext&) -> CommandResult { return Json(); };
  EXPECT_TRUE(table.add({"db_init", CommandMode::Sync, {}, body}));
  EXPECT_FALSE(table.add({"db_init", CommandMode::Sync, {}, body}));
  EXPECT_FALSE(table.add({"db_ini", CommandMode::Sync, {}, body}));     // 6 bytes
  EXPECT_FALSE(table.add({"Db_init_x", CommandMode::Sync, {}, body}));  // upper case
  EXPECT_FALSE(table.add({std::string(41, 'a'), CommandMode::Sync, {}, body}));
  EXPECT_TRUE(table.add({std::string(40, 'a'), CommandMode::Sync, {}, body}));
  EXPECT_EQ(table.size(), 2u);
}

TEST(CommandTableTest, ADeferredCommandHasOneBodyAndNoOrderGroup) {
  auto body = [](const CallPayload&, const CommandContext&) -> CommandResult { return Json(); };
  auto later = [](const CallPayload&, const CommandContext&, Responder) {};
  struct Row {
    Command command;
    const char* error;  // nullptr: accepted
  };
  Row rows[] = {
      {{"answers_later", CommandMode::Async, {}, {}, {}, later}, nullptr},
      {{"without_body", CommandMode::Async, {}, {}}, "command `without_body` has no body"},
      {{"both_bodies", CommandMode::Async, {}, body, {}, later},
       "command `both_bodies` has two bodies"},
      {{"later_in_group", CommandMode::Async, {}, {}, "writes", later},
       "command `later_in_group` answers later and cannot join an order group"},
  };
  CommandTable table;
  for (auto& row : rows) {
    const std::string name = row.command.name;
    auto added = table.add(std::move(row.command));
    if (row.error == nullptr) {
      EXPECT_TRUE(added) << name;
    } else {
      ASSERT_FALSE(added) << name;
      EXPECT_EQ(added.error(), row.error);
    }
  }
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace lumo::lib
