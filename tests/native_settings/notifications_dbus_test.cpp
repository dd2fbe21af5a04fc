// Desktop notifications against python3-dbusmock's notification daemon on the private session
// bus of scripts/with-display: what Notify carries, and which signals reach the handler.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifications/desktop_notifications.h"

namespace lumo::platform::notifications {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

// One connection, opened on first use and kept for the whole process. The helpers make blocking
// calls on it from the test's thread.
GDBusConnection* session() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// Asks the bus itself, not the notification service, so it works while no daemon runs. A failed
// call leaves owned at FALSE and reads as no owner.
bool name_has_owner() {
  GVariant* reply = g_dbus_connection_call_sync(
      session(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// The mock daemon, for as long as the object lives.
class MockDaemon {
 public:
  explicit MockDaemon(const std::string& parameters = "") {
    std::vector<std::string> args = {"/usr/bin/python3", "-m",         "dbusmock",
                                     "--session",        "--template", "notification_daemon"};
    if (!parameters.empty()) {
      args.push_back("--parameters");
      args.push_back(parameters);
    }
    // The pointers refer into the strings of args, so args must not change from here until the
    // spawn. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for the waitpid in stop(); without it GLib
    // would detach the child and that pid could not be waited for.
    EXPECT_TRUE(g_spawn_async(
        nullptr, argv.data(), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
        nullptr, &m_pid, &error))
        << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    // The spawn returns before Python has claimed the bus name, so this polls for up to 200 × 25
    // ms = 5 s.
    for (int i = 0; i < 200 && !name_has_owner(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(name_has_owner()) << "the mock notification daemon did not start";
  }
  ~MockDaemon() { stop(); }

  void stop() {
    // Makes a second stop harmless: the first one sets m_pid to 0, and the destructor calls stop
    // again.
    if (m_pid <= 0)
      return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
    // Waits for the bus to drop the name as well, because a later test may depend on there being
    // no server.
    for (int i = 0; i < 200 && name_has_owner(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  // The arguments of every Notify call so far.
  std::vector<GVariant*> notify_calls() const {
    // The mock logs each call as time, method name and arguments. The caller owns the returned
    // variants and must unref them; a failed request gives an empty list.
    GVariant* reply = g_dbus_connection_call_sync(session(), kName, kPath, kMock, "GetCalls",
                                                  nullptr, G_VARIANT_TYPE("(a(tsav))"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    std::vector<GVariant*> calls;
    if (reply == nullptr)
      return calls;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      GVariant* call = g_variant_get_child_value(list, i);
      const gchar* method = nullptr;
      GVariant* args = nullptr;
      // "&s" borrows the name from call, so it must be compared before call is released. "@av"
      // hands over a reference of its own, which is either kept for the caller or dropped here.
      g_variant_get(call, "(t&s@av)", nullptr, &method, &args);
      if (g_strcmp0(method, "Notify") == 0)
        calls.push_back(args);
      else
        g_variant_unref(args);
      g_variant_unref(call);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return calls;
  }

  // The daemon emits one of its signals.
  void emit(const char* signal, const char* signature, GVariant* args) const {
    // The daemon sends the signal from its own connection, so the sender is the owner of the
    // notification name. The call consumes args when they are floating, as those built by action
    // and closed are.
    GVariant* reply =
        g_dbus_connection_call_sync(session(), kName, kPath, kMock, "EmitSignal",
                                    g_variant_new("(sss@av)", kName, signal, signature, args),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }

  void action(std::uint32_t id, const char* key) const {
    // EmitSignal takes an array of variants, so each value is boxed, while the signature "us"
    // tells the mock the real types.
    GVariant* values[] = {g_variant_new_variant(g_variant_new_uint32(id)),
                          g_variant_new_variant(g_variant_new_string(key))};
    emit("ActionInvoked", "us", g_variant_new_array(G_VARIANT_TYPE_VARIANT, values, 2));
  }

  void closed(std::uint32_t id) const {
    GVariant* values[] = {g_variant_new_variant(g_variant_new_uint32(id)),
                          g_variant_new_variant(g_variant_new_uint32(2))};
    emit("NotificationClosed", "uu", g_variant_new_array(G_VARIANT_TYPE_VARIANT, values, 2));
  }

 private:
  GPid m_pid = 0;
};

// Each argument sits in a variant box that has to be opened first. A string comes back bare,
// without the quotes that printing would add.
std::string child_string(GVariant* args, gsize index) {
  GVariant* boxed = g_variant_get_child_value(args, index);
  GVariant* value = g_variant_get_variant(boxed);
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(value, nullptr)
                         : g_variant_print(value, TRUE);
  g_variant_unref(value);
  g_variant_unref(boxed);
  return text;
}

std::string child_printed(GVariant* args, gsize index) {
  GVariant* boxed = g_variant_get_child_value(args, index);
  GVariant* value = g_variant_get_variant(boxed);
  // FALSE leaves out type annotations, so an unsigned zero prints as 0 and not as uint32 0.
  gchar* printed = g_variant_print(value, FALSE);
  std::string text = printed;
  g_free(printed);
  g_variant_unref(value);
  g_variant_unref(boxed);
  return text;
}

// Waits for the loop thread's answer, and ends the run when it never comes: what the loop thread
// still holds lives on this thread's stack, so the test cannot simply go on.
template <class T>
void await_loop(const std::future<T>& answer, const char* what) {
  if (answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
    return;
  ADD_FAILURE() << "the loop thread did not answer in 30 s: " << what;
  std::abort();
}

// A main loop on its own thread, the way the application's main thread serves the signals.
class LoopThread {
 public:
  LoopThread() {
    std::promise<void> ready;
    m_thread = std::thread([this, &ready] {
      m_context = g_main_context_new();
      // GDBus delivers a subscription's signals to the thread-default context of the thread that
      // subscribed. With this set, clients connected through run() get their signals on this loop.
      g_main_context_push_thread_default(m_context);
      m_loop = g_main_loop_new(m_context, FALSE);
      // Signalled once context and loop both exist, since run() and the destructor use them from
      // the other thread.
      ready.set_value();
      g_main_loop_run(m_loop);
      g_main_context_pop_thread_default(m_context);
    });
    await_loop(ready.get_future(), "start");
  }
  ~LoopThread() {
    g_main_loop_quit(m_loop);
    // The loop's thread must be finished before this thread may iterate the context and release
    // it.
    m_thread.join();
    // What the loop left behind runs before the context goes: a signal subscription's destroy
    // notification is queued there when the client it belonged to is released.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
  }

  // Queues fn on the loop's thread and blocks until it has run; its result, or the exception it
  // threw, comes out here.
  template <class F>
  auto run(F fn) -> std::invoke_result_t<F> {
    // The task stays on this stack and the loop gets just its address, so this function must not
    // return before the answer is there.
    std::packaged_task<std::invoke_result_t<F>()> task(std::move(fn));
    auto answer = task.get_future();
    g_main_context_invoke(
        m_context,
        [](gpointer data) -> gboolean {
          (*static_cast<decltype(task)*>(data))();
          // Removes the source after one run; a second would call a task that no longer exists.
          return G_SOURCE_REMOVE;
        },
        &task);
    await_loop(answer, "task");
    return answer.get();
  }

 private:
  std::thread m_thread;
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
};

// Every action key a handler saw, "<tag>:<key>", in order.
struct Actions {
  // Handlers push from the loop's thread while the test pops from its own, so seen is touched
  // under this lock alone.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> seen;

  ActionHandler handler(std::string tag) {
    return [this, tag](const std::string& key) {
      std::lock_guard lock(mutex);
      seen.push_back(tag + ":" + key);
      changed.notify_all();
    };
  }
  std::string next() {
    std::unique_lock lock(mutex);
    // The predicate is checked before sleeping, so an action that arrived earlier is returned at
    // once. After 5 s of nothing the marker text fails the comparison instead of hanging the test.
    if (!changed.wait_for(lock, std::chrono::seconds(5), [this] { return !seen.empty(); }))
      return "<none>";
    std::string first = seen.front();
    seen.pop_front();
    return first;
  }
};

Notification sample(std::string summary, std::string body) {
  return {.app_name = "LumoDesktop",
          .app_icon = "com.lumo.desktop",
          .summary = std::move(summary),
          .body = std::move(body),
          .actions = {{"default", "打開"}},
          .desktop_entry = "lumo-desktop"};
}

TEST(DesktopNotificationsTest, NotifyCarriesTheNotificationWithItsBodyEscapedForMarkup) {
  // Destruction runs in reverse: the server goes first, then the loop, which drains what the
  // server's release queued, and the daemon last.
  MockDaemon daemon;
  LoopThread loop;
  auto server = loop.run([] { return DesktopNotifications::connect(); });
  Actions actions;
  // The explicit length keeps the NUL inside the summary: 6 bytes, the NUL and 6 more make 13. A
  // plain C string would stop after the first two characters. The daemon must receive the text
  // with the NUL dropped.
  const auto id = server->show(
      sample(std::string("客服\0小明", 13), R"(<a href="https://x.test">看</a> & <img src=y>)"),
      actions.handler("first"));
  ASSERT_TRUE(id) << id.error();

  const auto calls = daemon.notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(child_string(calls[0], 0), "LumoDesktop");
  // Zero as the id to replace asks for a new notification.
  EXPECT_EQ(child_printed(calls[0], 1), "0");
  EXPECT_EQ(child_string(calls[0], 2), "com.lumo.desktop");
  EXPECT_EQ(child_string(calls[0], 3), "客服小明");
  EXPECT_EQ(child_string(calls[0], 4),
            "&lt;a href=&quot;https://x.test&quot;&gt;看&lt;/a&gt; &amp; &lt;img src=y&gt;");
  // The protocol sends actions as one flat list in which key and label alternate.
  EXPECT_EQ(child_printed(calls[0], 5), "['default', '打開']");
  EXPECT_EQ(child_printed(calls[0], 6), "{'desktop-entry': <'lumo-desktop'>}");
  // Minus one leaves the display time to the server.
  EXPECT_EQ(child_printed(calls[0], 7), "-1");
  for (auto* call : calls)
    g_variant_unref(call);
}

TEST(DesktopNotificationsTest, ABodyStaysPlainForAServerWithoutMarkup) {
  // The list lacks body-markup, so the body must arrive unescaped, with its tab and line break
  // intact.
  MockDaemon daemon(R"({"capabilities": "body actions"})");
  LoopThread loop;
  auto server = loop.run([] { return DesktopNotifications::connect(); });
  Actions actions;
  ASSERT_TRUE(server->show(sample("t", "<b>a\tb</b>\n&"), actions.handler("x")));
  const auto calls = daemon.notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(child_string(calls[0], 4), "<b>a\tb</b>\n&");
  g_variant_unref(calls[0]);
}

TEST(DesktopNotificationsTest, OnlyTheServersActionsReachTheHandlerOnce) {
  MockDaemon daemon;
  LoopThread loop;
  auto server = loop.run([] { return DesktopNotifications::connect(); });
  Actions actions;
  // All three have the same content, so an action can be told apart by its id alone, and the tag
  // shows whose handler ran.
  const auto first = server->show(sample("a", "b"), actions.handler("first"));
  const auto second = server->show(sample("a", "b"), actions.handler("second"));
  const auto third = server->show(sample("a", "b"), actions.handler("third"));
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(loop.run([&] { return server->pending_count(); }), 3u);

  // Another client's signal of the same shape is not the server's.
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // Path, interface, member and id all match a pending notification; the sender alone differs. If
  // it were accepted, the first entry seen would be first:default and not first:clicked.
  ASSERT_TRUE(g_dbus_connection_emit_signal(other, nullptr, kPath, kName, "ActionInvoked",
                                            g_variant_new("(us)", *first, "default"), nullptr));
  g_dbus_connection_flush_sync(other, nullptr, nullptr);
  g_object_unref(other);

  // Closing drops the pending entry without calling its handler, so the action that follows for
  // the same id finds nothing.
  daemon.closed(*second);
  daemon.action(*second, "default");  // closed before: forgotten
  daemon.action(*first, "clicked");
  daemon.action(*first, "default");  // answered already
  daemon.action(*third, "other-key");
  EXPECT_EQ(actions.next(), "first:clicked");
  EXPECT_EQ(actions.next(), "third:other-key");
  // Three shown, one closed and two answered leave none. The question is queued on the loop, so it
  // runs after the callback that reported the third action has returned.
  EXPECT_EQ(loop.run([&] { return server->pending_count(); }), 0u);
  // Nothing else arrived behind them.
  daemon.action(99999, "default");
  // Serves as a fence: the daemon's signals arrive in order, so anything wrongly passed on earlier
  // would stand in the queue before fourth:default.
  const auto fourth = server->show(sample("a", "b"), actions.handler("fourth"));
  ASSERT_TRUE(fourth);
  daemon.action(*fourth, "default");
  EXPECT_EQ(actions.next(), "fourth:default");
}

TEST(DesktopNotificationsTest, NoServerAnswersTheDBusError) {
  ASSERT_FALSE(name_has_owner());
  LoopThread loop;
  // Connecting still yields a usable object without a server; the failure is expected from show().
  auto server = loop.run([] { return DesktopNotifications::connect(); });
  Actions actions;
  const auto id = server->show(sample("a", "b"), actions.handler("x"));
  ASSERT_FALSE(id);
  // The error must name both the service that was asked for and the D-Bus error.
  EXPECT_NE(id.error().find("org.freedesktop.Notifications"), std::string::npos) << id.error();
  EXPECT_NE(id.error().find("ServiceUnknown"), std::string::npos) << id.error();
}

}  // namespace
}  // namespace lumo::platform::notifications
