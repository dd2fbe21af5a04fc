#pragma once

namespace lumo::framework::gtk {

// How many glibc malloc arenas a web process may keep.
inline constexpr const char* kWebProcessArenas = "2";

// Web processes keep few glibc malloc arenas. Their painting, decoding and media threads each
// take an arena of their own by default (up to eight per core); memory freed there stays in
// that arena, so a long-running page holds many partly used arenas of 64 MiB reservations. A
// limit already set in the environment (MALLOC_ARENA_MAX) is kept. Called before the first web
// process starts: they take the setting from the environment. This process's own allocator is
// configured at its start and stays as it is.
void limit_web_process_arenas();

}  // namespace lumo::framework::gtk
