// Stand-ins for libLumoNativeCallCore, one shared library per STUB_MODE, built for the tests:
//   echo        answers every command; records what crossed the C boundary (stub_* functions);
//               a join to "sim://slow" sleeps 300 ms first
//   null        execute returns NULL
//   not_json    execute answers a text that is not JSON
//   unknown_id  execute answers the library's fixed {"id":"unknown",...} refusal
//   no_result   execute answers {"id":…,"ok":true} without "result"
//   numeric_error  execute answers {"id":…,"ok":false,"error":5}
//   no_execute  exports no execute function
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))
#define STUB_MODE_IS(name) (std::strcmp(STUB_MODE, name) == 0)

namespace {

std::mutex g_lock;
std::string g_last_command;
int g_calls = 0;
bool g_join_entered = false;
bool g_join_finished = false;
std::optional<std::string> g_next_result;

#ifndef STUB_NO_EXECUTE
std::string command_id(const char* command) {
  auto parsed = nlohmann::json::parse(command, nullptr, false);
  if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_string())
    return parsed["id"].get<std::string>();
  return "unknown";
}

std::string echo(const char* command) {
  auto parsed = nlohmann::json::parse(command);
  const std::string method = parsed["method"].get<std::string>();
  if (method == "join" && parsed["params"].value("livekitUrl", "") == "sim://slow") {
    {
      std::lock_guard lock(g_lock);
      g_join_entered = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard lock(g_lock);
    g_join_finished = true;
  }
  nlohmann::json result = parsed;
  {
    std::lock_guard lock(g_lock);
    if (g_next_result) {
      result = nlohmann::json::parse(*g_next_result);
      g_next_result.reset();
    } else if (method == "drainEvents" || method == "listScreenShareSources") {
      result = nlohmann::json::array();
    } else if (method == "listAudioDevices") {
      result = {{"inputDevices", nlohmann::json::array()},
                {"outputDevices", nlohmann::json::array()}};
    }
  }
  return nlohmann::json{{"id", parsed["id"]}, {"ok", true}, {"result", result}}.dump();
}
#endif

}  // namespace

STUB_EXPORT char* lumo_native_call_core_version(void) {
  return strdup("StubCore/1");
}

#ifndef STUB_NO_EXECUTE
STUB_EXPORT char* lumo_native_call_core_execute(const char* command) {
  {
    std::lock_guard lock(g_lock);
    g_last_command = command;
    ++g_calls;
  }
  if (STUB_MODE_IS("null"))
    return nullptr;
  if (STUB_MODE_IS("not_json"))
    return strdup("not json");
  if (STUB_MODE_IS("unknown_id"))
    return strdup(R"({"id":"unknown","ok":false,"error":"invalid command json"})");
  const std::string id = command_id(command);
  if (STUB_MODE_IS("no_result"))
    return strdup(nlohmann::json{{"id", id}, {"ok", true}}.dump().c_str());
  if (STUB_MODE_IS("numeric_error"))
    return strdup(nlohmann::json{{"id", id}, {"ok", false}, {"error", 5}}.dump().c_str());
  return strdup(echo(command).c_str());
}
#endif

STUB_EXPORT void lumo_native_call_core_free_string(char* text) {
  std::free(text);
}

// What the tests read back.
STUB_EXPORT const char* stub_last_command(void) {
  std::lock_guard lock(g_lock);
  return g_last_command.c_str();
}

STUB_EXPORT int stub_calls(void) {
  std::lock_guard lock(g_lock);
  return g_calls;
}

STUB_EXPORT int stub_join_entered(void) {
  std::lock_guard lock(g_lock);
  return g_join_entered ? 1 : 0;
}

// Whether the slow join has finished its work (set just before it answers).
STUB_EXPORT int stub_join_finished(void) {
  std::lock_guard lock(g_lock);
  return g_join_finished ? 1 : 0;
}

// The "result" of the next answer, as JSON text.
STUB_EXPORT void stub_set_next_result(const char* json) {
  std::lock_guard lock(g_lock);
  g_next_result = json;
}
