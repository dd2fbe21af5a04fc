// The memory of the real application at rest (the demo secretary signed in against the dev
// platform, the room list shown, every process quiet) beside bare WebKitGTK showing the same
// screen (lumo_bench_idle_memory_bare), in rounds of the measurer idle_memory.mjs, the
// application and the floor taking turns. Prints each round's proportional set size (PSS) per
// process, the medians over the rounds and their ratios beside the goals: all processes
// together within 1.2x the floor's, the main window's web process within 1.5x the floor's
// main view's. Anonymous memory (heaps, the script engine's heap, painted tiles) stands beside
// each figure: unlike PSS, which takes in a share of every library page by how many processes of
// the machine map it, it does not move with what else runs.
//
//   lumo_bench_idle_memory            (LUMO_BENCH_ROUNDS: the number of rounds, 5)
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "measurer.h"

namespace {

using Values = std::map<std::string, double>;

struct Rounds {
  std::vector<Values> app;
  std::vector<Values> floor;
  std::string error;
};

Rounds measure() {
  Rounds rounds;
  lumo::bench::LineChild measurer(
      {LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/memory/idle_memory.mjs",
       LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, LUMO_BENCH_IDLE_BARE},
      {});
  for (;;) {
    const auto line = measurer.wait_line("RESULT ", std::chrono::seconds(900));
    if (!line) {
      rounds.error = "the measurer gave no result";
      break;
    }
    const std::string text = line->substr(line->find("RESULT "));
    if (text == "RESULT done")
      break;
    if (text.rfind("RESULT failed", 0) == 0) {
      rounds.error = text.substr(7);
      break;
    }
    if (const auto parsed = lumo::bench::parse_result(text)) {
      if (parsed->first == "app")
        rounds.app.push_back(parsed->second);
      else if (parsed->first == "floor")
        rounds.floor.push_back(parsed->second);
    }
  }
  // The measurer ends the application and the floor itself once it has printed its results.
  measurer.wait_for_end(std::chrono::seconds(60));
  return rounds;
}

// The roles in the order of the table, with their headings.
struct Role {
  const char* key;
  const char* heading;
};
const std::vector<Role>& table_roles() {
  static const std::vector<Role> roles{{"ui", "UI process"},
                                       {"web1", "web process 1 (main window)"},
                                       {"web2", "web process 2"},
                                       {"web3", "web process 3"},
                                       {"network", "network process"},
                                       {"sandbox", "sandbox (bwrap, D-Bus proxy)"},
                                       {"other", "other"},
                                       {"total", "total"}};
  return roles;
}

std::optional<double> mib(const Values& values, const std::string& key) {
  const auto found = values.find(key);
  if (found == values.end())
    return std::nullopt;
  return found->second / 1024.0;
}

// "<pss> (<anonymous>)" in MiB, or "-" when the role has no process.
std::string cell(const Values& values, const std::string& role) {
  const auto pss = mib(values, role + "_pss");
  const auto anon = mib(values, role + "_anon");
  if (!pss || !anon)
    return "-";
  return fmt::format("{:.1f} ({:.1f})", *pss, *anon);
}

std::optional<double> median(const std::vector<Values>& rounds, const std::string& key) {
  std::vector<double> all;
  for (const auto& values : rounds) {
    if (const auto value = mib(values, key))
      all.push_back(*value);
  }
  if (all.empty())
    return std::nullopt;
  std::sort(all.begin(), all.end());
  const std::size_t middle = all.size() / 2;
  return all.size() % 2 == 1 ? all[middle] : (all[middle - 1] + all[middle]) / 2.0;
}

bool has_role(const Rounds& rounds, const std::string& role) {
  const auto with = [&](const std::vector<Values>& side) {
    return std::any_of(side.begin(), side.end(),
                       [&](const Values& values) { return values.count(role + "_pss") > 0; });
  };
  return with(rounds.app) || with(rounds.floor);
}

void print_rounds(const Rounds& rounds) {
  std::printf("Each round, PSS (anonymous) in MiB, read once the side's processes were at rest:\n");
  std::string heading = fmt::format("{:<6}{:<6}{:<7}{:<7}", "round", "side", "load", "idle_s");
  for (const auto& role : table_roles()) {
    if (has_role(rounds, role.key))
      heading += fmt::format("{:<16}", role.key);
  }
  std::printf("%s\n", heading.c_str());
  const auto row = [&](const char* side, const Values& values) {
    const auto number = [&](const char* key) {
      const auto found = values.find(key);
      return found == values.end() ? 0.0 : found->second;
    };
    std::string text = fmt::format(
        "{:<6}{:<6}{:<7.2f}{:<7}", static_cast<int>(number("round")), side, number("load"),
        number("quiet") > 0 ? fmt::format("{:.0f}", number("idle_s")) : "busy");
    for (const auto& role : table_roles()) {
      if (has_role(rounds, role.key))
        text += fmt::format("{:<16}", cell(values, role.key));
    }
    std::printf("%s\n", text.c_str());
  };
  for (std::size_t i = 0; i < std::max(rounds.app.size(), rounds.floor.size()); ++i) {
    if (i < rounds.app.size())
      row("app", rounds.app[i]);
    if (i < rounds.floor.size())
      row("floor", rounds.floor[i]);
  }
}

void print_medians(const Rounds& rounds) {
  std::printf("\nMedian of %zu rounds (application) and %zu (floor), MiB:\n", rounds.app.size(),
              rounds.floor.size());
  std::printf("%-30s%14s%14s%14s%14s%10s%8s\n", "process", "app PSS", "floor PSS", "app anon",
              "floor anon", "PSS x", "goal");
  for (const auto& role : table_roles()) {
    if (!has_role(rounds, role.key))
      continue;
    const std::string key = role.key;
    const auto number = [](std::optional<double> value) {
      return value ? fmt::format("{:.1f}", *value) : std::string("-");
    };
    const auto app = median(rounds.app, key + "_pss");
    const auto bare = median(rounds.floor, key + "_pss");
    const std::string ratio =
        app && bare && *bare > 0 ? fmt::format("{:.2f}x", *app / *bare) : std::string("-");
    const char* goal = key == "total" ? "1.2x" : key == "web1" ? "1.5x" : "";
    std::printf("%-30s%14s%14s%14s%14s%10s%8s\n", role.heading, number(app).c_str(),
                number(bare).c_str(), number(median(rounds.app, key + "_anon")).c_str(),
                number(median(rounds.floor, key + "_anon")).c_str(), ratio.c_str(), goal);
  }
  const auto ratio_line = [&](const char* what, const std::string& key, const char* goal) {
    const auto app = median(rounds.app, key);
    const auto bare = median(rounds.floor, key);
    if (app && bare && *bare > 0 && goal != nullptr)
      std::printf("%s: %.2fx (goal %s)\n", what, *app / *bare, goal);
    else if (app && bare && *bare > 0)
      std::printf("%s: %.2fx\n", what, *app / *bare);
    else
      std::printf("%s: not measured\n", what);
  };
  std::printf("\n");
  ratio_line("all processes' PSS / the floor's (floor)", "total_pss", "within 1.2x");
  ratio_line("main window's web process PSS / the floor's main view's (floor)", "web1_pss",
             "within 1.5x");
  ratio_line("all processes' anonymous memory / the floor's (floor)", "total_anon", nullptr);
}

}  // namespace

int main() {
  const Rounds rounds = measure();
  if (!rounds.error.empty())
    std::fprintf(stderr, "idle memory benchmark: %s\n", rounds.error.c_str());
  if (rounds.app.empty() || rounds.floor.empty()) {
    std::printf("idle memory: not measured\n");
    return 1;
  }
  print_rounds(rounds);
  print_medians(rounds);
  return 0;
}
