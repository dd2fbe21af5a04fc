// The framework side of the cold-start benchmark: an application whose main window loads
// index.html from its asset table; the page's load event arrives as the command "loaded".
// Prints "MAIN <ns>" on entry and "LOADED <ns>" (CLOCK_MONOTONIC) when the event arrives.
#include <fmt/format.h>

#include "bench_support.h"
#include "lumo/framework/app.h"
#include "lumo/framework/context.h"

int main(int argc, char** argv) {
  fmt::print("MAIN {}\n", lumo::bench::now_ns());
  auto context = lumo_generated_context();
  if (!context) {
    std::fprintf(stderr, "the generated context failed: %s\n", context.error().c_str());
    return 101;
  }
  lumo::framework::App app;
  app.invoke_handler(
      [](lumo::framework::InvokeRequest request, lumo::framework::Resolver resolver) {
        if (request.command != "loaded")
          return false;
        fmt::print("LOADED {}\n", lumo::bench::now_ns());
        std::fflush(stdout);
        resolver.resolve(nullptr);
        request.app.exit(0);
        return true;
      });
  return app.run(std::move(*context), argc, argv);
}
