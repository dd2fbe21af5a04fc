// Downloads a 200 MB body from a loopback server through the attachment downloader, and the
// same body with `curl -o`, in one run. Compare the two "real_time" columns.
//
//   build-rel/bench/http/lumo_download_bench --benchmark_repetitions=5
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <thread>

#include "downloads/downloads_attachment_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBodyBytes = 200u * 1000u * 1000u;

// Sends one 1 MiB block over and over from a thread of this process, so the server neither holds
// 200 MB nor reads a disk while a download is being timed.
class BodyServer {
 public:
  BodyServer() : m_chunk(1 << 20, 'x') {
    for (std::size_t i = 0; i < m_chunk.size(); ++i)
      m_chunk[i] = static_cast<char>('a' + i % 26);
    m_server.Get("/big.bin", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(kBodyBytes, "application/octet-stream",
                                    [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // httplib calls this with the next offset until the whole
                                      // body is sent, and each call stops at the block's end. At
                                      // offset 199,229,440, which is 190 blocks in, at is 0 and n
                                      // is the 770,560 bytes left.
                                      const std::size_t at = offset % m_chunk.size();
                                      const std::size_t n = std::min(length, m_chunk.size() - at);
                                      return sink.write(m_chunk.data() + at, n);
                                    });
    });
    // Bound before the thread starts, so m_port is set by the time url() can be called.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() acts only on a running server, so without this wait an early destructor could join a
    // thread that goes on listening.
    while (!m_server.is_running())
      std::this_thread::yield();
  }
  ~BodyServer() {
    m_server.stop();
    m_thread.join();
  }
  [[nodiscard]] std::string url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/big.bin";
  }

 private:
  std::string m_chunk;
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
};

BodyServer& server() {
  // Started by the first benchmark that asks and shared by both, outside their timed loops.
  static BodyServer instance;
  return instance;
}

fs::path scratch() {
  static const fs::path dir = [] {
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "lumo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

void BM_AttachmentDownload(benchmark::State& state) {
  const std::string url = server().url();
  const fs::path target = scratch() / "attachment.bin";
  const lumo::downloads::AttachmentDownloadHooks quiet{};
  for (auto _ : state) {
    // Without a pause hook every attempt runs here, so the answer comes before the call returns.
    lumo::Result<fs::path> saved = lumo::fail(std::string("no answer"));
    lumo::downloads::download_remote_attachment(
        url, target, quiet, [&saved](lumo::Result<fs::path> done) { saved = std::move(done); });
    if (!saved || fs::file_size(*saved) != kBodyBytes) {
      state.SkipWithError(saved ? "short file" : saved.error().c_str());
      break;
    }
    // Deleting is not timed, and each pass then writes a new file.
    state.PauseTiming();
    fs::remove(*saved);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}

void BM_CurlCommandLine(benchmark::State& state) {
  const std::string url = server().url();
  const std::string target = (scratch() / "curl.bin").string();
  for (auto _ : state) {
    pid_t pid = 0;
    const char* argv[] = {"curl", "-s", "-o", target.c_str(), url.c_str(), nullptr};
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("curl not found");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Without -f, curl exits with 0 even on an HTTP error page, so the size check is what catches
    // one. It comes last because file_size throws when the file is missing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || fs::file_size(target) != kBodyBytes) {
      state.SkipWithError("curl failed");
      break;
    }
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}

// Real time, because the server's thread and the curl process do work that this thread's CPU time
// leaves out. Five passes move 1 GB.
BENCHMARK(BM_AttachmentDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // scratch() makes the folder if a filter left out both benchmarks, and it is then removed again.
  fs::remove_all(scratch(), ignored);
  return 0;
}
