// The overlay through the real command path under Xvfb: the application's framework runs, a
// known pattern is painted on the root window, sessions are started and overlays opened through
// the dispatcher, and xdotool drives the pointer and the keyboard. What the overlay shows is read
// back from the X server; what it answers is compared with the same gestures replayed through
// the view's own handlers, and the confirmed PNG with the rasteriser's output, pixel by pixel.
// The tests run on a worker while the main thread serves the GTK main loop.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "lib/dispatcher.h"
#include "lumo/base64.h"
#include "lumo/framework/app.h"
#include "screenshot/annotation_raster.h"
#include "screenshot/screenshot_commands.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot/selection_confirmation.h"
#include "screenshot_capture/png_codec.h"
#include "screenshot_capture/x11_capture.h"
#include "screenshot_overlay/overlay_command.h"
#include "screenshot_overlay/overlay_interaction.h"
#include "screenshot_overlay/overlay_result.h"
#include "screenshot_overlay/overlay_shared.h"
#include "screenshot_overlay/overlay_text.h"

// Last: X11's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gtk/gtk.h>

namespace lumo::screenshot_overlay {
namespace {

using lib::CommandResult;
using lib::Json;
using screenshot_capture::RgbaImage;

// Set in main before the test thread starts and not changed afterwards, so the tests can read it
// without a lock. It is their way onto the GTK thread.
framework::AppHandle g_app;
constexpr const char* kOverlayTitle = "LumoDesktop screenshot overlay";

// Returns what the command prints on standard output. The exit status is not looked at, so a
// gesture that did not happen shows up later, when the test checks its effect.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// The main loop has handled everything the X server sent so far.
void settle() {
  // One pass is not enough, because handling an event can send new requests whose events arrive
  // later. Each round waits, lets the server finish what GTK has sent, and then empties the queue
  // without blocking.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // The tests run on a worker, while GTK may be used on the main thread only. The call waits
    // until the function has run there.
    g_app.run_on_main_thread_sync([] {
      gdk_display_sync(gdk_display_get_default());
      while (gtk_events_pending() != 0)
        gtk_main_iteration_do(FALSE);
    });
  }
}

void xdotool(const std::string& args) {
  // The time limit keeps a stuck xdotool from hanging the whole test run.
  run("timeout 20 xdotool " + args);
  settle();
}

// Moves through the midpoint, so the overlay sees motion with the button held before the end
// point: (100, 100) to (700, 500) goes by (400, 300). Mirror::drag takes the same path, and the
// two must stay alike for their answers to be comparable.
void drag(Point from, Point to) {
  xdotool(fmt::format("mousemove {} {} mousedown 1 mousemove {} {} mousemove {} {} mouseup 1",
                      from.x, from.y, (from.x + to.x) / 2, (from.y + to.y) / 2, to.x, to.y));
}

void click(Point p) {
  xdotool(fmt::format("mousemove {} {} click 1", p.x, p.y));
}

// Rounded down so that the real pointer and the mirror get the same whole coordinates: a button at
// x 10 with width 25 is pressed at 22, not 22.5.
Point center(const Rect& r) {
  return {std::floor(r.x + r.width / 2), std::floor(r.y + r.height / 2)};
}

// The overlay toplevels that are mapped.
std::size_t overlay_count() {
  return g_app.run_on_main_thread_sync([] {
    std::size_t count = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      // A window without a title gives null here, which must be ruled out before a string_view is
      // made from it.
      const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
      if (title != nullptr && std::string_view(title) == kOverlayTitle &&
          gtk_widget_get_mapped(GTK_WIDGET(w->data)))
        ++count;
    }
    // Frees the list only. The windows in it are not owned by this code.
    g_list_free(windows);
    return count;
  });
}

// Polls for about six seconds, 300 waits of 20 ms, plus the time the condition itself takes. One
// more check follows the last wait, so a change during that wait still counts.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Sends commands through a dispatcher as the page would. Both command sets go into one table,
// because an overlay can be opened only for a session that the screenshot commands have started.
struct Dispatch {
  std::shared_ptr<lib::CommandTable> table = std::make_shared<lib::CommandTable>();
  Dispatch() {
    EXPECT_TRUE(table->add_all(screenshot::screenshot_commands()));
    EXPECT_TRUE(table->add_all(overlay_commands()));
  }
  std::future<CommandResult> call(const std::string& command, const Json& payload) {
    // The answer may come long after this function has returned, on another thread, so the
    // callback shares ownership of the promise. It must be answered only once: a second set_value
    // would throw.
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    lib::Dispatcher dispatcher(table, g_app,
                               [](std::function<void()> task) { g_app.spawn(std::move(task)); });
    const bool handled =
        dispatcher.handle({command, payload, false, {"main", "main", "app://localhost/", true}},
                          [answer](CommandResult result) { answer->set_value(std::move(result)); });
    EXPECT_TRUE(handled);
    return future;
  }
  CommandResult value(const std::string& command, const Json& payload) {
    auto future = call(command, payload);
    // A command that never answers becomes an error after 30 seconds instead of blocking the
    // worker for good. Commands that wait for gestures are started with call() instead, so the
    // test can go on and make them.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return fail(lib::CommandError("no answer"));
    return future.get();
  }
};

// Neighbouring pixels differ clearly, and since 7 and 251 have no common factor the values repeat
// only after 251 pixels. A picture shifted by a few pixels therefore cannot match. For v = 100 the
// value is 700 mod 251 = 198.
std::uint8_t pattern_channel(std::uint32_t v) {
  return static_cast<std::uint8_t>((v * 7) % 251);
}

// Paints every root pixel (x, y) as (x·7 mod 251, y·7 mod 251, (x + y) mod 256).
void paint_root_pattern() {
  // A connection of its own keeps this drawing apart from GTK's connection, which belongs to the
  // main thread.
  Display* x11 = XOpenDisplay(nullptr);
  // In a helper a failed ASSERT leaves only the helper; the test that called it goes on.
  ASSERT_NE(x11, nullptr);
  const int screen = DefaultScreen(x11);
  const auto width = static_cast<unsigned>(DisplayWidth(x11, screen));
  const auto height = static_cast<unsigned>(DisplayHeight(x11, screen));
  const Window root = RootWindow(x11, screen);
  Pixmap pixmap = XCreatePixmap(x11, root, width, height, DefaultDepth(x11, screen));
  // Allocated with malloc because the image takes the buffer over: XDestroyImage below frees it
  // together with the image, so there is no separate free. Four bytes per pixel match the 32-bit
  // padding given to XCreateImage.
  auto* data = static_cast<char*>(std::malloc(std::size_t{width} * height * 4));
  XImage* image = XCreateImage(x11, DefaultVisual(x11, screen), DefaultDepth(x11, screen), ZPixmap,
                               0, data, width, height, 32, 0);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7. The check values in
      // pattern_at rely on a visual with this layout.
      XPutPixel(image, static_cast<int>(x), static_cast<int>(y),
                (static_cast<unsigned long>(pattern_channel(x)) << 16) |
                    (static_cast<unsigned long>(pattern_channel(y)) << 8) | ((x + y) & 0xff));
    }
  }
  GC gc = XCreateGC(x11, pixmap, 0, nullptr);
  XPutImage(x11, pixmap, gc, image, 0, 0, 0, 0, width, height);
  // As the root's background, the pattern is painted again by the server wherever a closing window
  // uncovers it. Drawing straight onto the root would leave holes after the first overlay.
  // XClearWindow makes it visible now.
  XSetWindowBackgroundPixmap(x11, root, pixmap);
  XClearWindow(x11, root);
  XFreeGC(x11, gc);
  XDestroyImage(image);
  // The server keeps the contents for as long as the root uses them as background, so the pixmap's
  // own id can be given up here.
  XFreePixmap(x11, pixmap);
  XSync(x11, False);
  XCloseDisplay(x11);
}

struct Pixel {
  int r, g, b;
};

// The expected colour of a root pixel, by the same formula as the painting. At (900, 300) it is
// (25, 92, 176): 6300 mod 251, 2100 mod 251, and 1200 with only its low eight bits kept.
Pixel pattern_at(int x, int y) {
  return {pattern_channel(static_cast<std::uint32_t>(x)),
          pattern_channel(static_cast<std::uint32_t>(y)), (x + y) & 0xff};
}

// Reads the screen back from the X server, so the result is what is really shown and not what the
// overlay believes it drew. The area runs from the origin to the furthest right and bottom edge of
// the monitors, which makes image coordinates equal to root coordinates.
RgbaImage capture_root() {
  auto connection = screenshot_capture::X11Connection::open();
  EXPECT_TRUE(connection);
  auto monitors = (*connection)->monitors();
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  for (const auto& m : *monitors) {
    right = std::max(right, m.x + static_cast<std::int32_t>(m.width));
    bottom = std::max(bottom, m.y + static_cast<std::int32_t>(m.height));
  }
  auto image = (*connection)
                   ->capture({0, 0, 0, static_cast<std::uint32_t>(right),
                              static_cast<std::uint32_t>(bottom)});
  EXPECT_TRUE(image);
  return image ? std::move(*image) : RgbaImage{};
}

Pixel at(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  return {p[0], p[1], p[2]};
}

void expect_near(Pixel got, Pixel want, int tolerance, const char* where) {
  // Adds the place to each failure message, since the three checks below look the same for every
  // caller.
  SCOPED_TRACE(where);
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

// Whether another client could take the pointer now (nobody holds a grab).
bool pointer_grabbable() {
  // A separate connection counts as another client to the server, so a grab held by the overlay
  // makes this attempt fail.
  Display* x11 = XOpenDisplay(nullptr);
  if (x11 == nullptr)
    return false;
  const int grabbed = XGrabPointer(x11, DefaultRootWindow(x11), False, ButtonPressMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  // Given back at once; otherwise the probe itself would hold the pointer and disturb the gestures
  // that follow.
  XUngrabPointer(x11, CurrentTime);
  XCloseDisplay(x11);
  return grabbed == GrabSuccess;
}

struct Session {
  std::string id;
  std::vector<screenshot::ScreenshotSessionDisplay> displays;
};

// Starts a session by command, then takes the displays from the store in this process instead of
// from the JSON answer, because the tests need the captured images too. On failure the session
// comes back empty and the failure is already recorded.
Session start_session(Dispatch& d) {
  auto started = d.value("start_screenshot_session", Json::object());
  EXPECT_TRUE(started) << (started ? "" : started.error().value.dump());
  if (!started)
    return {};
  Session session{(*started)["sessionId"].get<std::string>(), {}};
  auto displays = screenshot::session_displays(screenshot::screenshot_sessions(), session.id);
  EXPECT_TRUE(displays);
  if (displays) {
    session.displays = *displays;
    // The store's order; the X server's order is what the overlay follows.
    std::sort(session.displays.begin(), session.displays.end(),
              [](const auto& a, const auto& b) { return a.x < b.x; });
  }
  return session;
}

// A mirror of one overlay view, driven through the same handlers as the real one.
struct Mirror {
  OverlayViewState state;
  ResponseReceiver receiver;

  // The channel is made once and passed on to the second constructor, which splits it: the sender
  // goes into the shared overlay state and the receiver stays here to collect the answer.
  Mirror(const screenshot::ScreenshotSessionDisplay& display, bool allow_send)
      : Mirror(response_channel(), display, allow_send) {}
  Mirror(std::pair<ResponseSender, ResponseReceiver> channel,
         const screenshot::ScreenshotSessionDisplay& display, bool allow_send)
      : state(initial_view_state(display, {}, allow_send,
                                 std::make_shared<OverlayShared>(std::move(channel.first)),
                                 display.logical_width, display.logical_height)),
        receiver(std::move(channel.second)) {}
  // The same four steps that the xdotool drag causes in the real overlay, with the same midpoint.
  void drag(Point from, Point to) {
    mouse_down(state, from);
    mouse_dragged(state, {(from.x + to.x) / 2, (from.y + to.y) / 2});
    mouse_dragged(state, to);
    mouse_up(state, to);
  }
  void click(Point p) { drag(p, p); }
  Rect button(ToolbarAction action) const {
    // The toolbar exists only once something is selected, so a drag must come before this call. A
    // button that is not in the layout fails the test and gives an empty rectangle.
    for (const auto& b : *state.toolbar) {
      if (b.action == action)
        return b.rect;
    }
    ADD_FAILURE() << "no button";
    return {};
  }
};

// The mirror must have been driven to its end before this is called, since the answer is taken
// from its channel. Without an answer the test fails and a null value is returned.
Json expected_json(ResponseReceiver& receiver) {
  auto response = receiver.receive();
  EXPECT_TRUE(response);
  return response ? Json(screenshot::to_json(*response)) : Json();
}

class OverlayDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pattern has to be on the screen before a test starts its session, because the capture is
    // taken at that moment.
    paint_root_pattern();
    settle();
  }
  void TearDown() override {
    // An overlay left open would cover the pattern and be counted by the next test.
    EXPECT_TRUE(eventually([] { return overlay_count() == 0; }));
  }
  Dispatch d;
};

// Each gesture is made twice, once by xdotool on the real window and once on the mirror, in the
// same order. Leaving one out on either side makes the two answers differ.
TEST_F(OverlayDisplay, SelectAnnotateTypeUndoRedoAndConfirm) {
  const Session session = start_session(d);
  ASSERT_EQ(session.displays.size(), 1U);
  const auto& display = session.displays[0];
  auto answer = d.call("open_native_screenshot_overlay", {{"sessionId", session.id}});
  ASSERT_TRUE(eventually([] { return overlay_count() == 1; }));
  settle();
  // The command was given no allowSend, while the mirror is told true. The button positions are
  // taken from the mirror, so the two settings have to agree.
  Mirror mirror(display, true);

  const Point from{100, 100};
  const Point to{700, 500};
  drag(from, to);
  mirror.drag(from, to);
  ASSERT_TRUE(mirror.state.toolbar);

  // While shown: dimmed outside, untouched inside, the toolbar where it was laid out.
  {
    const RgbaImage shown = capture_root();
    // Outside the selection a channel keeps 68 percent of its value: (25, 92, 176) at (900, 300)
    // becomes (17, 63, 120). One step of tolerance allows for different rounding, while inside the
    // selection the match must be exact.
    auto dim = [](Pixel p) {
      return Pixel{static_cast<int>(std::lround(p.r * 0.68)),
                   static_cast<int>(std::lround(p.g * 0.68)),
                   static_cast<int>(std::lround(p.b * 0.68))};
    };
    expect_near(at(shown, 50, 50), dim(pattern_at(50, 50)), 1, "above left");
    expect_near(at(shown, 900, 300), dim(pattern_at(900, 300)), 1, "right");
    expect_near(at(shown, 300, 300), pattern_at(300, 300), 0, "inside");
    expect_near(at(shown, 650, 120), pattern_at(650, 120), 0, "inside");
    const Rect frame = toolbar_frame(*mirror.state.toolbar);
    const Pixel toolbar = at(shown, static_cast<int>(frame.x + 3), static_cast<int>(frame.y + 21));
    EXPECT_LT(toolbar.r, 60);
    EXPECT_LT(toolbar.g, 60);
    const Pixel below = at(shown, static_cast<int>(frame.x + 3), static_cast<int>(frame.y + 60));
    expect_near(below,
                dim(pattern_at(static_cast<int>(frame.x + 3), static_cast<int>(frame.y + 60))), 1,
                "under the toolbar");
  }

  // An arrow.
  click(center(mirror.button(ToolbarAction::Arrow)));
  // The position comes from the mirror's layout and is pressed on the real toolbar, so a layout
  // that differed would miss the button and show in the answer.
  mirror.click(center(mirror.button(ToolbarAction::Arrow)));
  drag({150, 150}, {400, 300});
  mirror.drag({150, 150}, {400, 300});

  // Text, committed with Return.
  click(center(mirror.button(ToolbarAction::Text)));
  mirror.click(center(mirror.button(ToolbarAction::Text)));
  click({200, 350});
  mirror.click({200, 350});
  // Two spaces stand between the words, so the later comparison would reveal spaces being merged.
  // The delay leaves 30 ms between keys.
  xdotool("type --delay 30 'Hi  there'");
  insert_text(mirror.state, "Hi  there");
  xdotool("key Return");
  // Return has two meanings here. While text is being edited it commits the text, and only the
  // next Return, with no text open, confirms the selection.
  do_text_command(mirror.state, TextCommand::InsertNewline);
  // The arrow and the text. A text that had not been committed would be missing from the history.
  ASSERT_EQ(mirror.state.history.items.size(), 2U);

  // Undo, redo, and Return confirms "preview".
  click(center(mirror.button(ToolbarAction::Undo)));
  // Undo takes back the text and redo restores it, so two annotations must be in the answer again.
  mirror.click(center(mirror.button(ToolbarAction::Undo)));
  click(center(mirror.button(ToolbarAction::Redo)));
  mirror.click(center(mirror.button(ToolbarAction::Redo)));
  xdotool("key Return");
  EXPECT_EQ(key_down(mirror.state, OverlayKey::Return), Handled::Finished);

  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto response = answer.get();
  ASSERT_TRUE(response) << response.error().value.dump();
  // The mirror's answer is the reference. It must equal the real one as a whole, including display
  // id, rectangle and annotation coordinates.
  const Json expected = expected_json(mirror.receiver);
  EXPECT_EQ(*response, expected);
  EXPECT_EQ((*response)["action"], "preview");
  ASSERT_EQ((*response)["annotations"].size(), 2U);
  EXPECT_EQ((*response)["annotations"][1]["text"], "Hi  there");
  EXPECT_TRUE(eventually([] { return overlay_count() == 0; }));
  EXPECT_TRUE(eventually(pointer_grabbable));

  // The confirmed PNG is the rasteriser's drawing on the capture's crop.
  auto confirmed =
      d.value("confirm_screenshot_selection", {{"sessionId", session.id},
                                               {"displayId", (*response)["displayId"]},
                                               {"rect", (*response)["rect"]},
                                               {"annotations", (*response)["annotations"]}});
  ASSERT_TRUE(confirmed) << confirmed.error().value.dump();
  auto png = base64_decode((*confirmed)["imageBase64"].get<std::string>());
  ASSERT_TRUE(png);
  auto decoded = screenshot_capture::decode_png(*png);
  ASSERT_TRUE(decoded);
  const auto rect = *record::read<screenshot::ScreenshotSelectionRect>((*response)["rect"]);
  // The confirmation has already removed the session from the store, but the copy held in this
  // test still shares the image, so the crop can be made from the very capture that was confirmed.
  auto crop = screenshot::crop_image(*display.image, rect);
  ASSERT_TRUE(crop);
  auto annotations = *record::read<std::vector<ScreenshotAnnotation>>((*response)["annotations"]);
  // Draws onto the crop in place, which makes it the expected picture.
  ASSERT_TRUE(screenshot::apply_screenshot_annotations(*crop, annotations));
  EXPECT_EQ(decoded->width, rect.width);
  EXPECT_EQ(decoded->height, rect.height);
  // PNG loses nothing, so the decoded pixels must match exactly and no tolerance is needed.
  EXPECT_TRUE(decoded->pixels == crop->pixels);
  // The capture under the overlay is the pattern itself.
  expect_near(at(*crop, 0, 0), pattern_at(100, 100), 0, "crop origin");
}

TEST_F(OverlayDisplay, EscapeCancelsAndReleasesTheGrab) {
  const Session session = start_session(d);
  auto answer =
      d.call("open_native_screenshot_overlay", {{"sessionId", session.id}, {"allowSend", false}});
  ASSERT_TRUE(eventually([] { return overlay_count() == 1; }));
  settle();
  // Shows that the overlay does hold the pointer while open. Without this, the check after Escape
  // would also pass if no grab had ever been made.
  EXPECT_FALSE(pointer_grabbable());
  xdotool("key Escape");
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto response = answer.get();
  ASSERT_TRUE(response);
  // Cancelling is a successful answer with its own status, not an error.
  EXPECT_EQ(*response, Json::parse(R"({"status":"cancelled"})"));
  EXPECT_TRUE(eventually(pointer_grabbable));
  // The session stays for the caller to cancel.
  EXPECT_TRUE(screenshot::session_displays(screenshot::screenshot_sessions(), session.id));
  (void)d.value("cancel_screenshot_session", {{"sessionId", session.id}});
}

TEST_F(OverlayDisplay, WindowsDestroyedFromOutsideCloseTheChannel) {
  const Session session = start_session(d);
  auto answer = d.call("open_native_screenshot_overlay", {{"sessionId", session.id}});
  ASSERT_TRUE(eventually([] { return overlay_count() == 1; }));
  g_app.run_on_main_thread_sync([] {
    GList* windows = gtk_window_list_toplevels();
    // The list is a copy made for the caller, so destroying windows does not upset the walk
    // through it.
    for (GList* w = windows; w != nullptr; w = w->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
      if (title != nullptr && std::string_view(title) == kOverlayTitle)
        gtk_widget_destroy(GTK_WIDGET(w->data));
    }
    g_list_free(windows);
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto response = answer.get();
  // Nobody pressed Escape, so this is not a cancel: the windows and their senders went away
  // without an answer, and the waiting command must report that instead of waiting for ever.
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().value,
            Json::parse(R"({"code":"captureFailed","message":"receiving on a closed channel"})"));
  EXPECT_TRUE(eventually(pointer_grabbable));
  (void)d.value("cancel_screenshot_session", {{"sessionId", session.id}});
}

TEST_F(OverlayDisplay, ArgumentErrorsComeBackAsTheirTexts) {
  struct Case {
    Json payload;
    Json error;
  };
  // A null id counts as missing, while an unknown one gets as far as the lookup.
  const Case cases[] = {
      {Json::object(), Json::parse(R"({"code":"captureFailed","message":"missing sessionId"})")},
      {{{"sessionId", nullptr}},
       Json::parse(R"({"code":"captureFailed","message":"missing sessionId"})")},
      {{{"sessionId", "screenshot-0"}},
       Json::parse(R"({"code":"captureFailed","message":"screenshot session not found"})")},
  };
  for (const Case& c : cases) {
    auto answer = d.value("open_native_screenshot_overlay", c.payload);
    ASSERT_FALSE(answer) << c.payload.dump();
    EXPECT_EQ(answer.error().value, c.error);
  }
  // The session does not exist either, yet the labels are what gets reported: arguments are read
  // before the session is looked up. This error is a plain text, not an object with a code.
  auto partial = d.value("open_native_screenshot_overlay",
                         {{"sessionId", "screenshot-0"}, {"labels", {{"confirm", "OK"}}}});
  ASSERT_FALSE(partial);
  ASSERT_TRUE(partial.error().is_text());
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix. The detail behind it is left open.
  EXPECT_EQ(partial.error().value.get<std::string>().rfind(
                "invalid args `labels` for command `open_native_screenshot_overlay`: ", 0),
            0U)
      << partial.error().value.dump();
  EXPECT_EQ(overlay_count(), 0U);
}

// A 3840 × 1080 screen split by XRRSetMonitor into two 1920 × 1080 RandR monitors (run with
// LUMO_DISPLAY_SIZE=3840x1080): a window per monitor, each with its own selection; the
// confirmation comes from the monitor pressed in last and carries its id and its own selection
// only.
TEST_F(OverlayDisplay, OneOverlayPerMonitorAndTheConfirmingOneAnswers) {
  Display* x11 = XOpenDisplay(nullptr);
  ASSERT_NE(x11, nullptr);
  const int width = DisplayWidth(x11, DefaultScreen(x11));
  const int height = DisplayHeight(x11, DefaultScreen(x11));
  // Checked before any monitor is changed, so a skipped run has nothing to put back.
  if (width != 3840 || height != 1080) {
    XCloseDisplay(x11);
    GTEST_SKIP() << "runs on a 3840 x 1080 screen";
  }
  const Atom left = XInternAtom(x11, "LUMO-LEFT", False);
  const Atom right = XInternAtom(x11, "LUMO-RIGHT", False);
  for (auto [name, x] : {std::pair{left, 0}, {right, width / 2}}) {
    // Made without outputs, so each half is a monitor by name and place only. The halves start at
    // x 0 and 1920, and the left one is primary.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(x11, 0);
    monitor->name = name;
    monitor->x = x;
    monitor->y = 0;
    monitor->width = width / 2;
    monitor->height = height;
    monitor->mwidth = 100;
    monitor->mheight = 100;
    monitor->primary = x == 0 ? True : False;
    XRRSetMonitor(x11, DefaultRootWindow(x11), monitor);
    XRRFreeMonitors(monitor);
  }
  // Makes sure the server has the new monitors before the session asks for them.
  XSync(x11, False);
  settle();

  // The server keeps its output's own monitor beside the two halves.
  const Session session = start_session(d);
  ASSERT_EQ(session.displays.size(), 3U);
  auto answer = d.call("open_native_screenshot_overlay", {{"sessionId", session.id}});
  EXPECT_TRUE(eventually([] { return overlay_count() == 3; }));
  // A wide monitor split in two has no monitor of the whole width left: the output's window goes
  // (destroyed from outside: the call goes on with the other two, which take the grab).
  g_app.run_on_main_thread_sync([width] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
      // On this screen only the output's own window spans the full 3840 pixels; the halves are
      // 1920 wide.
      if (title != nullptr && std::string_view(title) == kOverlayTitle &&
          gtk_widget_get_allocated_width(GTK_WIDGET(w->data)) == width)
        gtk_widget_destroy(GTK_WIDGET(w->data));
    }
    g_list_free(windows);
  });
  EXPECT_TRUE(eventually([] { return overlay_count() == 2; }));
  settle();
  const int half = width / 2;
  // This selection on the left monitor must not appear in the answer, because the next drag is
  // made on the right one.
  drag({100, 100}, {300, 300});
  drag({static_cast<double>(half + 100), 120}, {static_cast<double>(half + 400), 320});
  xdotool("key Return");
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto response = answer.get();
  ASSERT_TRUE(response) << response.error().value.dump();
  // A monitor's id here is the number of its name atom, written as text.
  EXPECT_EQ((*response)["displayId"], std::to_string(right));
  // Counted from the corner of the right monitor: the drag runs from root x 2020 to 2320, which is
  // 100 to 400 there, so the width is 300.
  EXPECT_EQ((*response)["rect"], Json::parse(R"({"x":100,"y":120,"width":300,"height":200})"));
  EXPECT_TRUE(eventually([] { return overlay_count() == 0; }));
  (void)d.value("cancel_screenshot_session", {{"sessionId", session.id}});

  // Monitors belong to the server, not to this test, and would otherwise split the screen for the
  // tests that follow.
  XRRDeleteMonitor(x11, DefaultRootWindow(x11), left);
  XRRDeleteMonitor(x11, DefaultRootWindow(x11), right);
  XSync(x11, False);
  XCloseDisplay(x11);
}

// At GDK scale 2 (run with GDK_SCALE=2 on a 3840 × 2160 screen): the overlay works in points, the
// answer is in pixels, twice the points.
TEST_F(OverlayDisplay, ScaledScreenAnswersPixelsTwiceThePoints) {
  const char* scale = std::getenv("GDK_SCALE");
  if (scale == nullptr || std::string_view(scale) != "2")
    GTEST_SKIP() << "runs with GDK_SCALE=2";
  const Session session = start_session(d);
  ASSERT_EQ(session.displays.size(), 1U);
  auto answer = d.call("open_native_screenshot_overlay", {{"sessionId", session.id}});
  ASSERT_TRUE(eventually([] { return overlay_count() == 1; }));
  settle();
  // X pixels: from (200, 200) to (600, 400), points (100, 100) to (300, 200).
  drag({200, 200}, {600, 400});
  const RgbaImage shown = capture_root();
  // An exact match at a single pixel shows that the capture is drawn pixel for pixel. A view
  // painted in points and enlarged would repeat each pixel twice.
  expect_near(at(shown, 400, 300), pattern_at(400, 300), 0, "inside, at full resolution");
  expect_near(at(shown, 150, 150),
              {static_cast<int>(std::lround(pattern_at(150, 150).r * 0.68)),
               static_cast<int>(std::lround(pattern_at(150, 150).g * 0.68)),
               static_cast<int>(std::lround(pattern_at(150, 150).b * 0.68))},
              1, "outside");
  xdotool("key Return");
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto response = answer.get();
  ASSERT_TRUE(response) << response.error().value.dump();
  // The selection is 200 by 100 points at (100, 100), and each of the four numbers is doubled.
  EXPECT_EQ((*response)["rect"], Json::parse(R"({"x":200,"y":200,"width":400,"height":200})"));
  (void)d.value("cancel_screenshot_session", {{"sessionId", session.id}});
}

// The simple input method: Ctrl+Shift+U, hexadecimal digits and space compose one character.
TEST_F(OverlayDisplay, InputMethodCompositionCommitsTheComposedCharacter) {
  const Session session = start_session(d);
  ASSERT_FALSE(session.displays.empty());
  auto answer = d.call("open_native_screenshot_overlay", {{"sessionId", session.id}});
  ASSERT_TRUE(eventually([] { return overlay_count() >= 1; }));
  settle();
  // Only tells where the Text button is. It gets no text and its answer is not used.
  Mirror mirror(session.displays[0], true);
  drag({100, 100}, {700, 500});
  mirror.drag({100, 100}, {700, 500});
  click(center(mirror.button(ToolbarAction::Text)));
  click({200, 200});
  // Taken with the empty text field already open, so that the difference to the next capture comes
  // from the composition.
  const RgbaImage before = capture_root();
  xdotool("key ctrl+shift+u");
  xdotool("type 4e2d");
  // The composition is drawn while it lasts.
  const RgbaImage composing = capture_root();
  // Counts changed pixels in a 100 by 30 area from the place of the click. Comparing with a fixed
  // picture would depend on the installed fonts.
  int changed = 0;
  for (int y = 200; y < 230; ++y) {
    for (int x = 200; x < 300; ++x) {
      const Pixel a = at(before, x, y);
      const Pixel b = at(composing, x, y);
      changed += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 20);
  // Space ends the composition, the first Return commits the text, and the second confirms the
  // selection.
  xdotool("key space");
  xdotool("key Return");
  xdotool("key Return");
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto response = answer.get();
  ASSERT_TRUE(response) << response.error().value.dump();
  ASSERT_EQ((*response)["annotations"].size(), 1U);
  // The digits typed were 4e2d, the code point of this character. The digits themselves must not
  // remain in the text.
  EXPECT_EQ((*response)["annotations"][0]["text"], "\u4E2D");
  (void)d.value("cancel_screenshot_session", {{"sessionId", session.id}});
}

}  // namespace
}  // namespace lumo::screenshot_overlay

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/lumo-overlay-app-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  // Set before the application starts, so that its configuration, data, cache and state go to the
  // temporary directory and not to the user's own.
  for (const char* variable :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    ::setenv(variable, (home + "/" + variable).c_str(), 1);
  }
  ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  // Starts as a failure: if the loop ends before the tests have run, the process must not report
  // success.
  int status = 1;
  lumo::framework::App app;
  app.setup([&status](lumo::framework::AppHandle& handle) -> lumo::Result<void> {
    lumo::screenshot_overlay::g_app = handle;
    // The tests need a thread of their own, since the main thread has to go on to serve the loop
    // they call into. Writing to main's local is possible because main stays in app.run until the
    // worker asks it to exit, after the result is stored.
    std::thread([&status, handle] {
      status = RUN_ALL_TESTS();
      handle.exit(status);
    }).detach();
    return {};
  });
  lumo::framework::AppContext context;
  context.product_name = "LumoOverlayTest";
  context.version = "0.0.0";
  context.identifier = "com.lumo.OverlayTest";
  // The application gets the program name only, so no test option can reach it.
  char* run_argv[] = {argv[0], nullptr};
  const int loop = app.run(context, 1, run_argv);
  // With an error code the removal does not throw, so a failed cleanup cannot change the test
  // result.
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  // A test failure takes precedence; the loop's own code counts only when the tests passed.
  return status != 0 ? status : loop;
}
