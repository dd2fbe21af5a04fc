// The one id a display goes by wherever the application names it: in screenshot sessions and
// in the call library's screen-share sources alike.
#pragma once

#include <cstdint>

namespace lumo {

// RandR describes a monitor by its name atom and the outputs that show it. The first output's
// id names the screen itself (it stays while the monitor's name is re-created on a mode
// change); a monitor without outputs (one set up by hand with `xrandr --setmonitor` and none)
// goes by its name atom.
[[nodiscard]] constexpr std::uint32_t display_id(int output_count, unsigned long first_output,
                                                 unsigned long name_atom) {
  return static_cast<std::uint32_t>(output_count > 0 ? first_output : name_atom);
}

}  // namespace lumo
