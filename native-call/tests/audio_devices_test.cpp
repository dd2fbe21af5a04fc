// Audio devices against a private PulseAudio server this test starts: a null sink and a null
// source, then a sink added later, then no server at all.
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diagnostics/log.h"
#include "engine/engine.h"
#include "main_loop.h"

extern char** environ;

namespace {

using nlohmann::json;
namespace testkit = lumo::call_core::testkit;

json failure(const std::string& text) {
  return json{{"id", "a"}, {"ok", false}, {"error", text}};
}
const json kSuccess = json{{"id", "a"}, {"ok", true}, {"result", json::object()}};

class PrivateSoundServer {
 public:
  explicit PrivateSoundServer(std::filesystem::path dir) : m_dir(std::move(dir)) {}
  ~PrivateSoundServer() { stop(); }

  bool start() {
    const auto socket = (m_dir / "native").string();
    std::vector<std::string> args = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--disable-shm=yes",
        "--log-target=file:" + (m_dir / "server.log").string(),
        "-L",
        "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
        "-L",
        "module-null-sink sink_name=speaker sink_properties=device.description=Speaker",
        "-L",
        "module-null-source source_name=mic description=Mic"};
    std::vector<char*> argv;
    for (auto& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // Away from the session bus: a second server on one bus gives up, as the bus name its first
    // one holds is taken (tests run side by side), and without a bus address it would start one
    // of its own through the display.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !text.starts_with("DISPLAY=")) {
        environment.emplace_back(text);
      }
    }
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (m_dir / "no-bus").string());
    std::vector<char*> envp;
    for (auto& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    return posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) == 0;
  }

  void stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

  int pactl(const std::string& arguments) const {
    return std::system(("pactl " + arguments + " >/dev/null 2>&1").c_str());
  }

 private:
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
};

class AudioDevicesTest : public ::testing::Test {
 protected:
  json run(const std::string& method, const json& params = nullptr) {
    json record{{"id", "a"}, {"method", method}};
    if (!params.is_null()) {
      record["params"] = params;
    }
    return json::parse(testkit::run_command(*engine, record.dump()));
  }
  // Keeps listing until `done` holds: the snapshot follows the server within about a second, far
  // longer on a loaded machine, so the wait gives up only after `tenths` tenths of a second.
  json list_until(const std::function<bool(const json&)>& done, int tenths = 300) {
    json listed;
    for (int i = 0; i < tenths; ++i) {
      listed = run("listAudioDevices").at("result");
      if (done(listed)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return listed;
  }
  std::unique_ptr<lumo::call_core::engine::NativeCallCoreEngine> engine;
};

// A private folder for the sound server's socket, named by the client's environment.
std::filesystem::path private_sound_environment() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("lumo-audio-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  setenv("PULSE_SERVER", ("unix:" + (dir / "native").string()).c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", (dir / "run").c_str(), 1);
  setenv("PULSE_STATE_PATH", (dir / "state").c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  return dir;
}

bool have_pulseaudio() {
  return std::system("command -v pulseaudio >/dev/null 2>&1") == 0;
}

TEST_F(AudioDevicesTest, ListsAndChoosesFromALiveSnapshot) {
  if (!have_pulseaudio()) {
    GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps adds it)";
  }
  const auto dir = private_sound_environment();

  // No server: empty lists, both ids filled; the setters find nothing.
  engine = std::make_unique<lumo::call_core::engine::NativeCallCoreEngine>();
  EXPECT_EQ(run("listAudioDevices").at("result"),
            json::parse(R"({"inputDevices":[],"outputDevices":[],)"
                        R"("selectedInputDeviceId":"@DEFAULT_SOURCE@",)"
                        R"("selectedOutputDeviceId":"@DEFAULT_SINK@"})"));
  EXPECT_EQ(run("setAudioInputDevice", {{"deviceId", "mic"}}), failure("input device not found"));

  PrivateSoundServer server(dir);
  ASSERT_TRUE(server.start());
  auto listed = list_until([](const json& l) { return !l.at("outputDevices").empty(); });
  EXPECT_EQ(listed, json::parse(R"({"inputDevices":[{"id":"mic","label":"Mic"}],)"
                                R"("outputDevices":[{"id":"speaker","label":"Speaker"}],)"
                                R"("selectedInputDeviceId":"mic",)"
                                R"("selectedOutputDeviceId":"speaker"})"));

  // A sink added later shows up without asking.
  ASSERT_EQ(server.pactl("load-module module-null-sink sink_name=headset "
                         "sink_properties=device.description=Headset"),
            0);
  listed = list_until([](const json& l) { return l.at("outputDevices").size() == 2; });
  ASSERT_EQ(listed.at("outputDevices").size(), 2u);
  EXPECT_EQ(listed.at("outputDevices")[1], json::parse(R"({"id":"headset","label":"Headset"})"));

  struct Case {
    const char* method;
    json params;
    json answer;
  };
  const Case cases[] = {
      {"setAudioOutputDevice", {{"deviceId", "headset"}}, kSuccess},
      {"setAudioOutputDevice", {{"deviceId", "headset"}}, kSuccess},  // already current
      {"setAudioOutputDevice", {{"deviceId", "Headset"}}, failure("output device not found")},
      {"setAudioOutputDevice", {{"deviceId", "mic"}}, failure("output device not found")},
      {"setAudioOutputDevice", {{"deviceId", ""}}, failure("output device not found")},
      {"setAudioOutputDevice", json::object(), failure("deviceId is required")},
      {"setAudioInputDevice", {{"deviceId", "speaker"}}, failure("input device not found")},
      {"setAudioInputDevice", {{"deviceId", "speaker.monitor"}}, failure("input device not found")},
      {"setAudioInputDevice", nullptr, failure("deviceId is required")},
      {"setAudioInputDevice", {{"deviceId", "mic"}}, kSuccess},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.method, c.params), c.answer) << c.method << " " << c.params.dump();
  }
  listed = run("listAudioDevices").at("result");
  EXPECT_EQ(listed.at("selectedOutputDeviceId"), "headset");
  EXPECT_EQ(listed.at("selectedInputDeviceId"), "mic");

  // The server goes: the lists follow.
  server.stop();
  listed = list_until([](const json& l) { return l.at("outputDevices").empty(); });
  EXPECT_TRUE(listed.at("outputDevices").empty());
  EXPECT_TRUE(listed.at("inputDevices").empty());
  EXPECT_EQ(listed.at("selectedOutputDeviceId"), "@DEFAULT_SINK@");
  std::filesystem::remove_all(dir);
}

// The call library's log lines while it lives, from whichever thread writes them.
class LogLines {
 public:
  LogLines() {
    m_handler = g_log_set_handler(lumo::call_core::diagnostics::kLogDomain, G_LOG_LEVEL_MASK,
                                  &LogLines::on_line, this);
  }
  ~LogLines() { g_log_remove_handler(lumo::call_core::diagnostics::kLogDomain, m_handler); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  bool contains(std::string_view text) const {
    std::lock_guard lock(m_mutex);
    return m_text.find(text) != std::string::npos;
  }

 private:
  static void on_line(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    auto* self = static_cast<LogLines*>(data);
    std::lock_guard lock(self->m_mutex);
    self->m_text.append(message).push_back('\n');
  }
  mutable std::mutex m_mutex;
  std::string m_text;
  guint m_handler = 0;
};

// A socket that takes the connection and never answers holds the handshake: the monitor gives
// it up after 5 s (its own limit, which logs the timeout; the library's reply limit of 30 s
// would not) and finds the real server that comes up at the same address afterwards.
TEST_F(AudioDevicesTest, GivesUpOnAServerThatNeverAnswers) {
  if (!have_pulseaudio()) {
    GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps adds it)";
  }
  const auto dir = private_sound_environment();
  const auto socket_path = (dir / "native").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  const LogLines log;
  engine = std::make_unique<lumo::call_core::engine::NativeCallCoreEngine>();
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 30'000), 1) << "the monitor never connected";
  const int held = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(held, 0);
  ::close(listener);
  std::filesystem::remove(socket_path);

  PrivateSoundServer server(dir);
  ASSERT_TRUE(server.start());
  // The wait is long for a loaded machine; the log line tells which limit ended the handshake.
  const auto listed = list_until([](const json& l) { return !l.at("outputDevices").empty(); }, 600);
  EXPECT_EQ(listed.at("selectedOutputDeviceId"), "speaker");
  EXPECT_TRUE(log.contains("event=sound_server_handshake_timeout"));
  ::close(held);
  server.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
