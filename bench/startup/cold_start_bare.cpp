// The bare side of the cold-start benchmark: a GTK window with a WebKitWebView loading the same
// index.html from a custom scheme. Prints "MAIN <ns>" on entry and "LOADED <ns>"
// (CLOCK_MONOTONIC) when the page's load event arrives as a script message.
//
//   lumo_bench_cold_start_bare [--sandbox] [<built front end>]
//
// Given the folder of a built front end (the application's own dist/), it loads that folder's
// index.html instead, its scheme registered as secure and CORS-enabled as a built front end
// needs, and a user script posts the load event, which that page does not post itself.
// With --sandbox its web process starts in WebKit's bubblewrap sandbox.
#include <fmt/format.h>

#include <string_view>

#include "bench_support.h"

int main(int argc, char** argv) {
  fmt::print("MAIN {}\n", lumo::bench::now_ns());
  lumo::bench::BareSite site;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--sandbox") {
      site.sandboxed = true;
    } else {
      site.root = argv[i];
      site.secure_cors = true;
      site.load_message = "loaded";
    }
  }
  return lumo::bench::run_bare_view(
      "index.html",
      [](const std::string& message) {
        if (message == "loaded") {
          fmt::print("LOADED {}\n", lumo::bench::now_ns());
          std::fflush(stdout);
          lumo::bench::quit_bare_view();
        }
        return std::string();
      },
      site);
}
