// Accelerator texts: modifier names and one key joined by "+", such as "Ctrl+Alt+S",
// "Command+Control+A" or "CommandOrControl+,".
//
// Modifiers (any letter case): Ctrl / Control / CommandOrControl, Alt / Option, Shift,
// Super / Meta / Command / Cmd. Keys (any letter case for names and letters): one printable
// character (letters, digits, punctuation and shifted symbols), F1-F12, ArrowUp, ArrowDown,
// ArrowLeft, ArrowRight, Enter, Tab, Space, Escape, Backspace, Delete, Insert, Home, End, PageUp,
// PageDown. A "+" key is written at the end after its separator ("Ctrl++").
#pragma once

#include <cstdint>
#include <string_view>

#include "lumo/result.h"

namespace lumo::platform::shortcuts {

enum Modifier : std::uint32_t {
  kControl = 1U << 0,
  kAlt = 1U << 1,
  kShift = 1U << 2,
  kSuper = 1U << 3,
};

struct Accelerator {
  std::uint32_t modifiers = 0;  // Modifier bits
  // The key as a GDK key value; letters in lower case.
  std::uint32_t keyval = 0;
  bool operator==(const Accelerator&) const = default;
};

// Fails with a text naming the shortcut: no key, an unknown modifier or key.
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace lumo::platform::shortcuts
