// The bare side of the cold-start benchmark: a GTK window with a WebKitWebView loading the same
// index.html from a custom scheme. Prints "MAIN <ns>" on entry and "LOADED <ns>"
// (CLOCK_MONOTONIC) when the page's load event arrives as a script message.
#include <fmt/format.h>

#include "bench_support.h"

int main() {
  fmt::print("MAIN {}\n", lumo::bench::now_ns());
  return lumo::bench::run_bare_view("index.html", [](const std::string& message) {
    if (message == "loaded") {
      fmt::print("LOADED {}\n", lumo::bench::now_ns());
      std::fflush(stdout);
      lumo::bench::quit_bare_view();
    }
    return std::string();
  });
}
