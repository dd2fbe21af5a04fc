// The main loop's longest stall (the longest gap between two ticks of a 5 ms GLib timeout)
// while ten downloads from a slow loopback server and a 10 000-row batch run through the command
// dispatcher, beside the same loop left idle for as long. Each iteration's time is that stall.
#include <stdlib.h>

#include "main_loop_load.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;
using lumo::testing::CommandDriver;
using lumo::testing::Heartbeat;
using lumo::testing::SlowHttpServer;

constexpr guint kTickMs = 5;
constexpr std::size_t kChunks = 10;
constexpr auto kChunkPause = std::chrono::milliseconds(50);

// Points HOME and the config folder at a temporary folder for the whole process. Both benchmarks
// call environment() first, so the variables are set before a driver exists.
struct Environment {
  fs::path home;
  Environment() {
    std::string pattern = (fs::temp_directory_path() / "lumo-mainloop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
      home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  }
  ~Environment() {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
};

Environment& environment() {
  static Environment env;
  return env;
}

// Each iteration blocks until some source is ready, so a timer must be attached or the end time
// may go unnoticed. With the 5 ms heartbeat the loop overruns by about one tick.
void run_loop_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, TRUE);
}

void BM_MainLoopStallIdle(benchmark::State& state) {
  environment();
  for (auto _ : state) {
    const Heartbeat heartbeat(kTickMs);
    // Ten pauses of 50 ms give 500 ms, the time the slow server spends on one file.
    run_loop_for(kChunkPause * kChunks);
    state.SetIterationTime(std::chrono::duration<double>(heartbeat.longest_gap()).count());
  }
}

void BM_MainLoopStallUnderLoad(benchmark::State& state) {
  environment();
  // Declared before the driver, so it is destroyed after it and outlives the downloads the driver
  // started.
  SlowHttpServer server(kChunks, kChunkPause);
  CommandDriver driver;
  if (!server.running() || !driver.ready()) {
    state.SkipWithError("no loopback server or command table");
    return;
  }
  driver.database().set_data_dir_resolver(
      [dir = environment().home]() -> lumo::Result<fs::path> { return dir; });
  // Once set it stays set, so a failed db_init or CREATE TABLE also ends the run at the check
  // inside the loop.
  bool failed = false;
  auto check = [&failed](lumo::lib::CommandResult result) { failed = failed || !result; };
  driver.call("db_init", {{"accountId", "mainloop"}}, check);
  driver.call("db_execute",
              {{"sql", "CREATE TABLE IF NOT EXISTS t (a INTEGER, b TEXT)"},
               {"params", lumo::Json::array()}},
              check);
  driver.run_until_answered(std::chrono::seconds(60));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Built before the heartbeat starts, so making 10,000 rows on this thread does not count as a
    // stall. It is built anew each pass because the call moves it away.
    lumo::Json batch = lumo::testing::insert_batch(10'000);
    state.ResumeTiming();
    // Starts before the first command is sent, so a command that blocks while being sent shows up
    // as well.
    const Heartbeat heartbeat(kTickMs);
    for (int i = 0; i < 10; ++i) {
      driver.call("download_attachment_to_downloads",
                  {{"url", server.url("/file")},
                   {"fileName", "f-" + std::to_string(round) + "-" + std::to_string(i) + ".bin"}},
                  check);
    }
    driver.call("db_execute_batch", std::move(batch), check);
    if (!driver.run_until_answered(std::chrono::seconds(120)) || failed) {
      state.SkipWithError("a command failed or did not answer");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(heartbeat.longest_gap()).count());
    ++round;
  }
}

// The count is fixed because the reported time is only the stall. Left to itself, the library
// would repeat the 500 ms pass until those few milliseconds added up to its minimum time.
BENCHMARK(BM_MainLoopStallIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MainLoopStallUnderLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return lumo::bench::run_with_ratio(argc, argv, "BM_MainLoopStallUnderLoad",
                                     "BM_MainLoopStallIdle", 2.0);
}
