// Call library benchmarks (Google Benchmark); they measure and print, never pass or fail.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include "lumo/json.h"

#include "engine/engine.h"
#include "main_loop.h"
#include "media/camera_capture.h"
#include "media/desktop.h"
#include "media/image.h"
#include "media/participant.h"
#include "presentation/presentation_host.h"
#include "recording_view_layer.h"
#include "sim_peer.h"
#include "sim_scenario.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

namespace media = lumo::call_core::media;
namespace presentation = lumo::call_core::presentation;
namespace testkit = lumo::call_core::testkit;
using json = lumo::Json;

// GTK is initialised once, at the first call, and the answer is kept. gtk_init_check returns false
// without a display where gtk_init would end the process, so the benchmarks can skip instead.
bool have_display() {
  static const bool ok = gtk_init_check(nullptr, nullptr);
  return ok;
}

// Takes its own copy to sort, so the caller's order stays. The index is rounded down: with 10
// values, p = 0.99 gives 8.91, hence index 8, the second largest. An empty list gives 0.
double percentile(std::vector<std::int64_t> values, double p) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return static_cast<double>(values[index]) / 1000.0;  // milliseconds
}

// The bare loop a share is measured against: XShmGetImage of the whole 1920 x 1080 screen.
void BM_BareXShmGetImage(benchmark::State& state) {
  Display* display = have_display() ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr || !XShmQueryExtension(display)) {
    state.SkipWithError("needs an X display with XShm");
    return;
  }
  const int screen = DefaultScreen(display);
  XShmSegmentInfo info{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                  nullptr, &info, 1920, 1080);
  // Sized by bytes_per_line, which includes row padding, and not by the width: at 4 bytes a pixel
  // a row is 7,680 bytes and the segment 8,294,400.
  info.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * 1080, IPC_CREAT | 0600);
  // Xlib reads the address from info and the pixels are read through image, so both must point at
  // the same mapping.
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  XShmAttach(display, &info);
  // Marked for removal at once: the segment lives on while it is attached and goes with the last
  // detach, even if the benchmark ends early.
  shmctl(info.shmid, IPC_RMID, nullptr);
  for (auto _ : state) {
    // Waits for the server's reply, so a pass covers the whole copy. The rectangle must lie inside
    // the root window; a screen smaller than 1920 x 1080 makes X answer with BadMatch.
    XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
    benchmark::DoNotOptimize(image->data[0]);
  }
  XShmDetach(display, &info);
  shmdt(info.shmaddr);
  // The memory was detached above, so the image must not keep pointing at it when it is destroyed.
  image->data = nullptr;
  XDestroyImage(image);
  XCloseDisplay(display);
}
BENCHMARK(BM_BareXShmGetImage)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 display share through the simulated room to a peer: pictures per second
// arriving there, and capture-to-peer latency.
void BM_DisplayShareToPeer(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("needs an X display");
    return;
  }
  testkit::SimScenario::reset();
  auto sources = media::Desktop::current().list_sources();
  // Only the first source is looked at, and it must be a display: sharing a window would give
  // figures for another picture size.
  if (!sources || sources->empty() ||
      sources->front().kind != media::CapturableSourceKind::display) {
    state.SkipWithError("no display to share");
    return;
  }
  auto sharer = testkit::SimPeer::create();
  auto viewer = testkit::SimPeer::create();
  (void)sharer->join("sim://bench-share", "sharer");
  (void)viewer->join("sim://bench-share", "viewer");
  auto track = media::LocalVideoTrack::create_screen_share_track(sources->front(), "screen_share");
  // Carries the callback's result to this thread. get() blocks without running the main loop, so
  // the answer has to come from another thread or before the publish call returns.
  std::promise<media::ClientResult<std::shared_ptr<media::TrackPublication>>> published;
  auto future = published.get_future();
  sharer->room()->local_participant()->publish_video_track(
      track, {}, [&](auto result) { published.set_value(std::move(result)); });
  const auto publication = future.get();
  if (!publication) {
    state.SkipWithError(publication.error().description().c_str());
    return;
  }
  const auto sid = (*publication)->sid();
  std::size_t before = 0;
  for (auto _ : state) {
    // Counted at the start of the window, so pictures that arrived while the share was starting
    // are left out. A count of 120 here and 180 after the sleep gives 60 / 2 = 30 fps.
    before = viewer->frame_count(sid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  const auto received = viewer->frame_count(sid);
  const auto latencies = viewer->latencies(sid);
  state.counters["fps"] = static_cast<double>(received - before) / 2.0;
  state.counters["latency_p50_ms"] = percentile(latencies, 0.50);
  state.counters["latency_p99_ms"] = percentile(latencies, 0.99);
  // The capture ends before either peer leaves the room.
  track->stop();
  sharer->leave();
  viewer->leave();
}
// The time column shows just the two-second sleep; the counters hold the result. The fps sum
// divides by one window, so it relies on a single iteration.
BENCHMARK(BM_DisplayShareToPeer)->Iterations(1)->Unit(benchmark::kMillisecond);

// "listScreenShareSources" with that many windows on the screen: its time, and the longest
// pause of the main loop meanwhile (a 1 ms tick counts the gaps).
void BM_ListScreenShareSources(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("needs an X display");
    return;
  }
  Display* display = XOpenDisplay(nullptr);
  std::vector<Window> windows;
  for (int i = 0; i < state.range(0); ++i) {
    // Each window is shifted by 20 and 10 pixels so that none fully covers another, and the fill
    // alternates between black (even i) and white (odd i).
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 20 * i, 10 * i, 320,
                                         240, 0, 0, 0xFFFFFF * (i % 2));
    XClassHint hint{const_cast<char*>("bench"), const_cast<char*>("Bench")};
    XSetClassHint(display, w, &hint);
    XStoreName(display, w, "bench window");
    XMapWindow(display, w);
    windows.push_back(w);
  }
  // Waits until the X server has handled every request above, so the windows exist before the
  // engine is created.
  XSync(display, False);
  lumo::call_core::engine::NativeCallCoreEngine engine;
  // Let the window manager list them.
  for (int i = 0; i < 50; ++i) {
    testkit::pump_main_loop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // In microseconds, and kept over all passes, so the counter reports the worst gap of the run and
  // not an average.
  std::int64_t longestGap = 0;
  for (auto _ : state) {
    // Set again for each pass, so the time between two passes is not taken for a gap.
    auto last = media::monotonic_micros();
    std::pair<std::int64_t*, std::int64_t*> gap{&last, &longestGap};
    // The callback gets a pointer to gap, which lives on this pass's stack, so the source must be
    // removed before the pass ends. Ticks at 1,000, 2,000 and 9,000 µs record a gap of 7,000. Even
    // a free loop shows about 1 ms, the tick's own period.
    const guint tick = g_timeout_add(
        1,
        +[](gpointer data) -> gboolean {
          auto* watch = static_cast<std::pair<std::int64_t*, std::int64_t*>*>(data);
          const auto now = media::monotonic_micros();
          *watch->second = std::max(*watch->second, now - *watch->first);
          *watch->first = now;
          return G_SOURCE_CONTINUE;
        },
        &gap);
    // The tick can fire only while the main loop runs inside this call, so a stretch in which the
    // command holds the loop appears as one long gap.
    const auto answer =
        testkit::run_command(engine, R"({"id":"b","method":"listScreenShareSources"})");
    g_source_remove(tick);
    benchmark::DoNotOptimize(answer.size());
  }
  state.counters["longest_main_loop_gap_ms"] = static_cast<double>(longestGap) / 1000.0;
  for (const auto w : windows) {
    XDestroyWindow(display, w);
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_ListScreenShareSources)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_PreviewDataUrl3840x2160(benchmark::State& state) {
  // Made once outside the loop, so only turning the picture into a data URL is timed.
  const auto image = media::make_test_pattern(3840, 2160);
  for (auto _ : state) {
    benchmark::DoNotOptimize(media::previewDataUrl(image));
  }
}
BENCHMARK(BM_PreviewDataUrl3840x2160)->Unit(benchmark::kMillisecond);

// Lays tiles out in rows of four with 10 pixels between them. Tile 6 is at x = 2 * 330 = 660 and y
// = 1 * 190 = 190; tile 15 ends at 1310 x 750, inside the 1920 x 1080 viewport. The identity must
// equal the one given to upsertTrack for the tile to find its track.
json tile_frame(int i) {
  return {{"participantIdentity", "u" + std::to_string(i)},
          {"x", (i % 4) * 330},
          {"y", (i / 4) * 190},
          {"width", 320},
          {"height", 180},
          {"viewportWidth", 1920},
          {"viewportHeight", 1080},
          {"mirrored", i % 2 == 0},
          {"displayName", "User"},
          {"showDisplayName", true},
          {"microphoneEnabled", i % 3 == 0},
          {"isSpeaking", i == 5},
          {"isSharingScreen", false},
          {"recordingActive", false}};
}

// A new list of 16 tiles for a stage that has them: every view is reused.
void BM_SixteenTileRefresh(benchmark::State& state) {
  // Stands in for the GTK views, so this benchmark needs no display and the time leaves out GTK's
  // work.
  auto layer = std::make_shared<testkit::RecordingViewLayer>();
  const auto window =
      layer->add_window(1, presentation::ReferenceGeometry{{0, 0, 1920, 1080}, 1080, true});
  auto host = std::make_shared<presentation::NativeCallCorePresentationHost>(layer);
  for (int i = 0; i < 16; ++i) {
    host->upsertTrack({"s" + std::to_string(i), "u" + std::to_string(i), std::nullopt, "camera",
                       std::make_shared<media::RemoteVideoTrack>(media::TrackSource::camera, "c")});
  }
  auto frames = json::array();
  for (int i = 0; i < 16; ++i) {
    frames.push_back(tile_frame(i));
  }
  // The window number matches the one passed to add_window. The frames are turned into text once,
  // before the loop, so each pass hands over the same list.
  const lumo::call_core::protocol::Params params{{"nsWindowPtr", "1"}, {"frames", frames.dump()}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(host->setCameraStageFrames(params));
  }
  // Should not grow with the number of passes; if it does, views are being made again instead of
  // reused.
  state.counters["views_created"] = window->content->created;
}
BENCHMARK(BM_SixteenTileRefresh)->Unit(benchmark::kMicrosecond);

// A 1280 x 720 picture drawn into a 320 x 180 tile by the GTK view; arg 1: a new picture
// before every draw (the reduction included), arg 0: the same one again.
void BM_TileDraw1280x720Into320x180(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("needs an X display");
    return;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The host is given only the window, and the tile is later looked up in fixed, so this nesting
  // must match the one the host searches for.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), gtk_drawing_area_new());
  GtkWidget* fixed = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 360);
  gtk_widget_show_all(window);
  auto host = std::make_shared<presentation::NativeCallCorePresentationHost>();
  auto track = std::make_shared<media::RemoteVideoTrack>(media::TrackSource::camera, "c");
  host->upsertTrack({"s", "u0", std::nullopt, "camera", track});
  auto frames = json::array({tile_frame(0)});
  // Replaces tile_frame's 1920 x 1080 so that the viewport agrees with the 640 x 360 window and
  // the tile stays 320 x 180.
  frames[0]["viewportWidth"] = 640;
  frames[0]["viewportHeight"] = 360;
  (void)host->setCameraStageFrames(
      {{"nsWindowPtr", std::to_string(reinterpret_cast<std::uintptr_t>(window))},
       {"frames", frames.dump()}});
  // Gives the tile a picture before the loop; with arg 0 it is the only one delivered.
  track->deliver(std::make_shared<media::VideoFrame>(media::make_test_pattern(1280, 720)));
  // Runs the loop for at least 200 ms so GTK can map and size the widgets; gtk_widget_draw draws
  // nothing for a widget that is not drawable.
  for (int i = 0; i < 20; ++i) {
    testkit::pump_main_loop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  if (children == nullptr) {
    state.SkipWithError("no tile was placed");
    return;
  }
  GtkWidget* tile = GTK_WIDGET(children->data);
  // Frees only the list; the tile still belongs to its container.
  g_list_free(children);
  // An image surface of the tile's size keeps the drawing in memory, without the X server or a
  // compositor in the measured time.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 180);
  const auto pattern = media::make_test_pattern(1280, 720);
  for (auto _ : state) {
    if (state.range(0) != 0) {
      track->deliver(std::make_shared<media::VideoFrame>(pattern));
      // Runs whatever the new picture queued on the main loop, so the draw below does not show the
      // previous one.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(tile, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  // Cleared while the window still exists, since the host's tile is inside it.
  host->clear();
  gtk_widget_destroy(window);
}
BENCHMARK(BM_TileDraw1280x720Into320x180)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
