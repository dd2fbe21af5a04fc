/*
 * Checks the allocator arena limit through its effect on a child process: the variable is set or
 * cleared, limit_web_process_arenas() runs, and a shell started afterwards prints the value it
 * inherited. The environment belongs to the whole process, so the value found at the start is put
 * back at the end.
 */
#include "gtk/malloc_arenas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace lumo::framework::gtk {
namespace {

constexpr const char* kArenaMax = "MALLOC_ARENA_MAX";

// What a process started now finds in MALLOC_ARENA_MAX ("" when it is not set).
std::string seen_by_a_started_process() {
  std::FILE* child = ::popen("printf '%s' \"$MALLOC_ARENA_MAX\"", "r");
  if (child == nullptr)
    return "<no process>";
  std::string out;
  char chunk[64];
  while (std::fgets(chunk, sizeof chunk, child) != nullptr)
    out += chunk;
  ::pclose(child);
  return out;
}

TEST(WebProcessArenas, StartedProcessesGetTheLimitUnlessOneIsSet) {
  const char* before = std::getenv(kArenaMax);
  // Copied into a string because the setenv and unsetenv calls below may invalidate the pointer
  // getenv returned.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  struct Case {
    const char* name;
    std::optional<std::string> set;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing set", std::nullopt, kWebProcessArenas},
      {"a limit of the user's", "8", "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.set)
      setenv(kArenaMax, c.set->c_str(), 1);
    else
      unsetenv(kArenaMax);
    limit_web_process_arenas();
    EXPECT_EQ(seen_by_a_started_process(), c.expected);
  }
  if (saved)
    setenv(kArenaMax, saved->c_str(), 1);
  else
    unsetenv(kArenaMax);
}

}  // namespace
}  // namespace lumo::framework::gtk
