/*
 * Puts a glibc arena limit into the environment unless one is already there.
 */
#include "gtk/malloc_arenas.h"

#include <cstdlib>

namespace lumo::framework::gtk {

namespace {
constexpr const char* kArenaMax = "MALLOC_ARENA_MAX";
}  // namespace

void limit_web_process_arenas() {
  setenv(kArenaMax, kWebProcessArenas, 0);
}

}  // namespace lumo::framework::gtk
