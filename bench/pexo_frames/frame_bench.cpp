// Frames of "main" while its window is resized every frame: once with nothing inside it, then
// with a mini-app's child web view that follows its host's rectangle (one move and one resize a
// frame). Each benchmark's time is the 95th percentile of its 600 frame intervals; the ratio of
// the two is printed (goal: within 1.5x), with the child's moves per frame.
//
//   lumo_pexo_frame_bench   (needs a display: scripts/with-display)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app_core.h"
#include "gtk/child_webviews.h"
#include "lumo/framework/app.h"
#include "lumo/framework/context.h"
#include "ratio_reporter.h"

// Last: GTK's headers after the framework's.
#include <gtk/gtk.h>

namespace {

using lumo::framework::AppCore;
using lumo::framework::AppHandle;

constexpr int kFrames = 600;
constexpr int kWarmupFrames = 30;
constexpr const char* kChildLabel = "pexo-child-bench";
// The content pane's place in "main": the sidebar and the header stay outside it.
constexpr double kPaneLeft = 240;
constexpr double kPaneTop = 48;

AppHandle g_app;

struct FrameRun {
  AppCore* core = nullptr;
  GtkWidget* window = nullptr;
  GdkFrameClock* clock = nullptr;
  bool child = false;
  int ticks = 0;
  int moves = 0;
  gint64 last_paint = 0;
  bool finished = false;
  gulong paint_handler = 0;
  std::vector<double> intervals_ms;
  std::promise<void> done;
};

int width_at(int tick) {
  return 1100 + (tick % 40) * 6;
}
int height_at(int tick) {
  return 760 + (tick % 25) * 4;
}

using RunRef = std::shared_ptr<FrameRun>;

gboolean on_tick(GtkWidget*, GdkFrameClock*, gpointer data) {
  FrameRun* run = static_cast<RunRef*>(data)->get();
  if (run->finished)
    return G_SOURCE_REMOVE;
  run->ticks += 1;
  const int width = width_at(run->ticks);
  const int height = height_at(run->ticks);
  gtk_window_resize(GTK_WINDOW(run->window), width, height);
  if (run->child) {
    // the host's new rectangle, as the page reports it once per animation frame
    const double pane_width = width - kPaneLeft;
    const double pane_height = height - kPaneTop;
    (void)lumo::framework::gtk::set_webview_position(*run->core, kChildLabel,
                                                     {kPaneLeft, kPaneTop});
    (void)lumo::framework::gtk::set_webview_size(*run->core, kChildLabel,
                                                 {pane_width, pane_height});
    run->moves += 1;
  }
  return G_SOURCE_CONTINUE;
}

void on_after_paint(GdkFrameClock*, gpointer data) {
  auto* run = static_cast<FrameRun*>(data);
  if (run->finished)
    return;
  const gint64 now = g_get_monotonic_time();
  if (run->last_paint != 0 && run->ticks > kWarmupFrames)
    run->intervals_ms.push_back(static_cast<double>(now - run->last_paint) / 1000.0);
  run->last_paint = now;
  if (static_cast<int>(run->intervals_ms.size()) >= kFrames) {
    run->finished = true;
    g_signal_handler_disconnect(run->clock, run->paint_handler);
    run->done.set_value();
  }
}

double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1));
  return values[index];
}

// Creates the child web view inside "main" at the pane (once).
bool ensure_child(AppCore& core) {
  if (core.find_webview(kChildLabel) != nullptr)
    return true;
  lumo::framework::ChildWebviewConfig config;
  config.label = kChildLabel;
  config.url = "data:text/html,<body style='margin:0;background:%2312a05c'></body>";
  config.x = kPaneLeft;
  config.y = kPaneTop;
  config.width = 800;
  config.height = 600;
  return lumo::framework::gtk::create_child_webview(core, "main", config).has_value();
}

// Runs the frames on the main loop and answers the intervals and the moves per frame.
std::optional<std::pair<std::vector<double>, double>> run_frames(bool child) {
  auto run = std::make_shared<FrameRun>();
  run->child = child;
  auto finished = run->done.get_future();
  const bool started = g_app.run_on_main_thread_sync([run] {
    AppCore& core = *lumo::framework::core_of(g_app);
    auto* entry = core.find_window("main");
    if (entry == nullptr || (run->child && !ensure_child(core)))
      return false;
    run->core = &core;
    run->window = GTK_WIDGET(entry->window);
    run->clock = gtk_widget_get_frame_clock(run->window);
    if (run->clock == nullptr)
      return false;
    run->paint_handler =
        g_signal_connect(run->clock, "after-paint", G_CALLBACK(on_after_paint), run.get());
    // the tick callback keeps the run alive until it removes itself
    gtk_widget_add_tick_callback(run->window, on_tick, new RunRef(run),
                                 [](gpointer data) { delete static_cast<RunRef*>(data); });
    return true;
  });
  if (!started || finished.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    return std::nullopt;
  const double moves = static_cast<double>(run->moves) / static_cast<double>(run->ticks);
  return std::make_pair(run->intervals_ms, moves);
}

void frames(benchmark::State& state, bool child) {
  if (child) {
    // the child is created and has painted its page before its frames are counted
    const bool created = g_app.run_on_main_thread_sync(
        [] { return ensure_child(*lumo::framework::core_of(g_app)); });
    if (!created) {
      state.SkipWithError("the child web view was not created");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  for (auto _ : state) {
    const auto result = run_frames(child);
    if (!result) {
      state.SkipWithError("the frames of main did not run");
      return;
    }
    const auto& [intervals, moves] = *result;
    state.SetIterationTime(percentile(intervals, 95) / 1000.0);
    state.counters["median_ms"] = percentile(intervals, 50);
    state.counters["p95_ms"] = percentile(intervals, 95);
    if (child)
      state.counters["moves_per_frame"] = moves;
  }
}

void BM_MainFramesNoChild(benchmark::State& state) {
  frames(state, false);
}
void BM_MainFramesChildFollowing(benchmark::State& state) {
  frames(state, true);
}

BENCHMARK(BM_MainFramesNoChild)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainFramesChildFollowing)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Waits until "main" is mapped, so its frame clock ticks.
bool wait_for_main() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const bool mapped = g_app.run_on_main_thread_sync([] {
      auto* entry = lumo::framework::core_of(g_app)->find_window("main");
      return entry != nullptr && gtk_widget_get_mapped(GTK_WIDGET(entry->window));
    });
    if (mapped)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  lumo::framework::App app;
  app.setup([&](AppHandle& handle) -> lumo::Result<void> {
    g_app = handle;
    std::thread([&status, handle, argc, argv] {
      if (!wait_for_main()) {
        std::fprintf(stderr, "the main window was not shown\n");
      } else {
        status = lumo::bench::run_with_ratio(argc, argv, "BM_MainFramesChildFollowing",
                                             "BM_MainFramesNoChild", 1.5);
        std::fflush(stdout);
      }
      handle.exit(0);
    }).detach();
    return {};
  });
  lumo::framework::AppContext context;
  context.product_name = "LumoPexoFrameBench";
  context.version = "0.0.0";
  context.identifier = "com.lumo.PexoFrameBench";
  lumo::framework::WindowConfig main_window;
  main_window.label = "main";
  main_window.title = "pexo frame bench";
  main_window.width = 1100;
  main_window.height = 760;
  context.windows.push_back(main_window);
  char* run_argv[] = {argv[0], nullptr};
  const int loop = app.run(std::move(context), 1, run_argv);
  return status != 0 ? status : loop;
}
