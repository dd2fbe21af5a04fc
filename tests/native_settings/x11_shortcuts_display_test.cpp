// X11 global shortcuts on a fresh Xvfb display: key presses sent with xdotool, and a second X
// client that competes for the same combinations.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/shortcuts/x11_global_shortcuts.h"

namespace lumo::platform::shortcuts {
namespace {

// Hands the filter every key event the X server has sent. xdotool synchronises with the server
// as it exits, so its events are queued for this client before the round trip here is answered;
// handling them may ask the server for more, hence the rounds until one brings nothing.
void deliver_pending_events() {
  for (int round = 0; round < 50; ++round) {
    gdk_display_sync(gdk_display_get_default());
    bool handled = false;
    while (g_main_context_iteration(nullptr, FALSE))
      handled = true;
    if (!handled)
      return;
  }
}

void xdotool(const std::string& args) {
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
  deliver_pending_events();
}

int g_other_error = 0;
int record_error(Display*, XErrorEvent* event) {
  g_other_error = event->error_code;
  return 0;
}

// Another X client grabbing a key on the root window: answers the X error code (0: granted).
int grab_as_other_client(Display* other, const Combination& combination) {
  g_other_error = 0;
  auto* previous = XSetErrorHandler(record_error);
  XGrabKey(other, static_cast<int>(combination.key), combination.modifiers,
           DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  XSetErrorHandler(previous);
  return g_other_error;
}

struct X11ShortcutsTest : ::testing::Test {
  std::unique_ptr<X11GlobalShortcuts> shortcuts;
  std::vector<std::string> events;

  void SetUp() override {
    auto created = X11GlobalShortcuts::create();
    ASSERT_TRUE(created) << created.error();
    shortcuts = std::move(*created);
  }

  ShortcutHandler recorder(std::string name) {
    return [this, name](KeyState state) {
      events.push_back(name + (state == KeyState::Pressed ? ":pressed" : ":released"));
    };
  }

  Combination add(const std::string& text, std::string name, ShortcutOwner owner = 0) {
    auto combination = shortcuts->resolve(text);
    EXPECT_TRUE(combination) << combination.error();
    EXPECT_TRUE(shortcuts->register_shortcut(*combination, text, owner, recorder(std::move(name))));
    return *combination;
  }
};

using Strings = std::vector<std::string>;

TEST_F(X11ShortcutsTest, OnePressPerKeyStrokeWhateverTheLocksOrHeldKeys) {
  add("Ctrl+Alt+S", "s");
  xdotool("key ctrl+alt+s");
  EXPECT_EQ(events, (Strings{"s:pressed", "s:released"}));

  events.clear();
  xdotool("key Num_Lock");
  xdotool("key ctrl+alt+s");
  xdotool("key Num_Lock");
  xdotool("key Caps_Lock");
  xdotool("key ctrl+alt+s");
  xdotool("key Caps_Lock");
  EXPECT_EQ(events, (Strings{"s:pressed", "s:released", "s:pressed", "s:released"}));

  // Modifiers down first, the key held long enough to repeat: still one press.
  events.clear();
  xdotool("keydown ctrl alt sleep 0.1 keydown s sleep 1.2 keyup s keyup alt ctrl");
  EXPECT_EQ(events, (Strings{"s:pressed", "s:released"}));

  // Other combinations of the key do not fire it.
  events.clear();
  xdotool("key ctrl+s");
  xdotool("key ctrl+alt+shift+s");
  EXPECT_EQ(events, Strings{});
}

TEST_F(X11ShortcutsTest, SpellingsOfOneCombinationResolveAlikeAndAreHeldOnce) {
  const auto combination = add("Ctrl+Alt+S", "s", 1);
  EXPECT_EQ(shortcuts->resolve("control+option+s"), combination);
  EXPECT_EQ(shortcuts->resolve("Ctrl+Shift+1"), shortcuts->resolve("Ctrl+!"));
  EXPECT_EQ(shortcuts->owner(combination), 1u);
  EXPECT_EQ(shortcuts->register_shortcut(combination, "ctrl+alt+s", 2, recorder("again")).error(),
            "shortcut `ctrl+alt+s` is already registered");
  EXPECT_FALSE(shortcuts->unregister(combination, 2));
  ASSERT_TRUE(shortcuts->hand_over(combination, 2, recorder("new owner")));
  xdotool("key ctrl+alt+s");
  EXPECT_EQ(events, (Strings{"new owner:pressed", "new owner:released"}));
  ASSERT_TRUE(shortcuts->unregister(combination, 2));
  EXPECT_EQ(shortcuts->owner(combination), std::nullopt);
  events.clear();
  xdotool("key ctrl+alt+s");
  EXPECT_EQ(events, Strings{});
}

TEST_F(X11ShortcutsTest, AnotherClientsGrabIsRefusedAndReleasedOnesAreFreeForIt) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const auto held = add("Ctrl+Alt+S", "s");
  const auto taken = shortcuts->resolve("Ctrl+Alt+K");
  ASSERT_TRUE(taken);
  ASSERT_EQ(grab_as_other_client(other, *taken), 0);

  EXPECT_EQ(shortcuts->register_shortcut(*taken, "Ctrl+Alt+K", 0, recorder("k")).error(),
            "shortcut `Ctrl+Alt+K` is taken by another application");
  EXPECT_EQ(shortcuts->owner(*taken), std::nullopt);
  xdotool("key ctrl+alt+s");
  EXPECT_EQ(events, (Strings{"s:pressed", "s:released"}));

  EXPECT_EQ(grab_as_other_client(other, held), BadAccess);
  ASSERT_TRUE(shortcuts->unregister(held, 0));
  EXPECT_EQ(grab_as_other_client(other, held), 0);
  XCloseDisplay(other);
}

// The threads that sent requests on GDK's display, as Xlib reports them after each request.
std::thread::id g_display_thread;
std::atomic<int> g_requests_elsewhere{0};
std::atomic<int> g_requests{0};
int note_request_thread(Display*) {
  g_requests += 1;
  if (std::this_thread::get_id() != g_display_thread)
    g_requests_elsewhere += 1;
  return 0;
}

TEST_F(X11ShortcutsTest, AnotherThreadsCallsTalkToTheServerOnTheMainThreadOnly) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  g_display_thread = std::this_thread::get_id();
  g_requests = 0;
  g_requests_elsewhere = 0;
  auto* previous = XSetAfterFunction(display, note_request_thread);

  // The main thread serves the default context the way a loop that iterates it by hand does:
  // the context is free between iterations, for any thread to take.
  std::atomic<bool> finished{false};
  std::vector<std::string> failures;
  std::thread worker([&] {
    for (int round = 0; round < 300; ++round) {
      auto combination = shortcuts->resolve(round % 2 ? "Ctrl+Alt+S" : "Ctrl+Shift+F8");
      if (!combination) {
        failures.push_back(combination.error());
        break;
      }
      if (auto done = shortcuts->register_shortcut(*combination, "shortcut", 3, recorder("s"));
          !done)
        failures.push_back(done.error());
      if (shortcuts->owner(*combination) != 3u)
        failures.push_back("not held after registering");
      if (auto done = shortcuts->unregister(*combination, 3); !done)
        failures.push_back(done.error());
    }
    finished = true;
  });
  while (!finished) {
    while (!finished && !g_main_context_pending(nullptr))
      std::this_thread::yield();
    g_main_context_iteration(nullptr, FALSE);
  }
  worker.join();
  XSetAfterFunction(display, previous);

  EXPECT_EQ(failures, Strings{});
  EXPECT_GT(g_requests.load(), 0);
  EXPECT_EQ(g_requests_elsewhere.load(), 0);
  // The grabs were really made and released: the combination fires only once held again.
  xdotool("key ctrl+alt+s");
  EXPECT_EQ(events, Strings{});
  add("Ctrl+Alt+S", "again");
  xdotool("key ctrl+alt+s");
  EXPECT_EQ(events, (Strings{"again:pressed", "again:released"}));
}

TEST_F(X11ShortcutsTest, KeysOutsideTheKeyboardAreRefused) {
  EXPECT_EQ(shortcuts->resolve("Ctrl+€").error(),
            "the key of shortcut `Ctrl+€` is not on this keyboard");
  EXPECT_EQ(shortcuts->resolve("Ctrl+Foo").error(), "unknown key `Foo` in shortcut `Ctrl+Foo`");
}

}  // namespace
}  // namespace lumo::platform::shortcuts

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
