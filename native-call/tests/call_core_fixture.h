// Shared fixture: a fresh engine per test, simulated rooms reset, the GLib loop on this thread.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "main_loop.h"
#include "sim_scenario.h"

namespace call_core_test {

using lumo::call_core::testkit::SimScenario;
using nlohmann::json;

inline std::string command(const std::string& method, const json& params = nullptr,
                           const std::string& id = "req-1") {
  json record{{"id", id}, {"method", method}};
  if (!params.is_null()) {
    record["params"] = params;
  }
  return record.dump();
}

// The engine's answer to command() when it fails with `text`, and when it succeeds with no result.
inline json failure(const std::string& text) {
  return json{{"id", "req-1"}, {"ok", false}, {"error", text}};
}
inline const json kSuccess = json{{"id", "req-1"}, {"ok", true}, {"result", json::object()}};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { SimScenario::reset(); }
  void TearDown() override {
    run("leave");
    lumo::call_core::testkit::pump_main_loop();
  }

  json run(const std::string& method, const json& params = nullptr) {
    return json::parse(lumo::call_core::testkit::run_command(engine, command(method, params)));
  }

  json join(const std::string& room, const std::string& identity, json extra = json::object()) {
    json params{{"livekitUrl", "sim://" + room}, {"token", identity}};
    params.update(extra);
    return run("join", params);
  }

  // Delivers pending callbacks and hand-overs, then drains the queue.
  std::vector<json> drain() {
    lumo::call_core::testkit::pump_main_loop();
    const auto response = run("drainEvents");
    EXPECT_TRUE(response.at("ok").get<bool>()) << response.dump();
    return response.at("result").get<std::vector<json>>();
  }

  static std::vector<std::string> types(const std::vector<json>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) {
      out.push_back(event.at("type").get<std::string>());
    }
    return out;
  }

  lumo::call_core::engine::NativeCallCoreEngine engine;
};

}  // namespace call_core_test
