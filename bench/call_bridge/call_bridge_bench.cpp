// Call bridge costs, each beside the work it adds to:
//   BM_DrainThroughChannel: "drainEvents" through `request_core` (id, command text, the lock,
//     execute, copy, parse, id check) and read as NativeCallEvent records, as the command does
//   BM_DrainDirect: the same library call made directly with lumo_native_call_core_execute
//   BM_ParseLibraryEvents / BM_RewriteLibraryEvents: 1000 queued events, the library's answer
//     parsed as JSON, beside parsed, read as NativeCallEvent and written as the page's records
// The library's engine needs a GLib main loop on the main thread: main() runs one there and the
// benchmarks on a worker, as the commands run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <glib.h>

#include <cstdlib>
#include <thread>

#include "native/call/call_request.h"
#include "native/call/call_results.h"

namespace {

using lumo::native::call::NativeCallEvent;
using Json = lumo::Json;

struct NoWindows final : lumo::native::call_core::CoreWindowPort {
  lumo::Result<std::uintptr_t, lumo::native::call_core::WindowLookupError> native_window(
      const std::string&) override {
    return lumo::fail(lumo::native::call_core::WindowLookupError{.not_found = true});
  }
};

lumo::native::call_core::CoreLibrary& library() {
  static lumo::native::call_core::CoreLibrary slot(
      []() -> lumo::Result<std::filesystem::path> { return LUMO_NATIVE_CALL_CORE_FILE; });
  return slot;
}

void BM_DrainThroughChannel(benchmark::State& state) {
  std::atomic<std::uint64_t> ids{1};
  const lumo::native::call_core::CoreChannel channel{library(), ids};
  NoWindows windows;
  for (auto _ : state) {
    auto result = lumo::native::call::request_core(channel, windows, "drainEvents", {});
    auto events = lumo::record::read<std::vector<NativeCallEvent>>(*result);
    benchmark::DoNotOptimize(Json(lumo::native::call::to_json(*events)));
  }
}

void BM_DrainDirect(benchmark::State& state) {
  void* handle = dlopen(LUMO_NATIVE_CALL_CORE_FILE, RTLD_LAZY | RTLD_LOCAL);
  auto execute =
      reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "lumo_native_call_core_execute"));
  auto release =
      reinterpret_cast<void (*)(char*)>(dlsym(handle, "lumo_native_call_core_free_string"));
  for (auto _ : state) {
    char* answer = execute(R"({"id":"1","method":"drainEvents","params":{}})");
    benchmark::DoNotOptimize(answer);
    release(answer);
  }
}

// 1000 events as the library writes them: absent values left out, "error" and "reason" before
// the two flags.
const std::string& library_answer() {
  static const std::string text = [] {
    Json events = Json::array();
    for (int i = 0; i < 1000; ++i) {
      lumo::Json event;
      event["type"] = i % 2 ? "trackMuted" : "speakingChanged";
      event["participantIdentity"] = "participant-" + std::to_string(i % 7);
      event["participantName"] = "Participant " + std::to_string(i % 7);
      if (i % 2) {
        event["trackSid"] = "TR_AL" + std::to_string(i);
        event["trackKind"] = "audio";
        event["source"] = "microphone";
        event["isMuted"] = true;
      } else {
        event["isSpeaking"] = (i % 4) == 0;
      }
      events.push_back(Json::parse(event.dump()));
    }
    return Json{{"id", "1"}, {"ok", true}, {"result", events}}.dump();
  }();
  return text;
}

void BM_ParseLibraryEvents(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Json::parse(library_answer()));
}

void BM_RewriteLibraryEvents(benchmark::State& state) {
  for (auto _ : state) {
    const Json response = Json::parse(library_answer());
    auto events = lumo::record::read<std::vector<NativeCallEvent>>(response["result"]);
    benchmark::DoNotOptimize(Json(lumo::native::call::to_json(*events)));
  }
}

BENCHMARK(BM_DrainThroughChannel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DrainDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParseLibraryEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteLibraryEvents)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread worker([loop] {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
  return 0;
}
