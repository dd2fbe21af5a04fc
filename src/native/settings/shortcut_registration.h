// The three global shortcut kinds and the one registration procedure they share.
//
// Each kind has a slot: the accelerator text it last registered. The facility records which
// kind holds each key combination; a slot whose combination another kind has taken over counts
// as empty, and releasing it does nothing. A change registers the new combination before the
// old one is released, so a refused change leaves the old shortcut working.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lumo/poisonable_mutex.h"
#include "lumo/result.h"
#include "platform/shortcuts/global_shortcuts.h"

namespace lumo::native::settings {

enum class ShortcutKind : platform::shortcuts::ShortcutOwner {
  ToggleMainWindow = 0,
  Screenshot = 1,
  OpenQuickSettings = 2,
};

inline constexpr std::string_view kPoisonedShortcutLock =
    "poisoned lock: another task failed inside";
inline constexpr std::string_view kShortcutRequired = "shortcut is required";
inline constexpr std::string_view kQuickSettingsAccelerator = "CommandOrControl+,";

struct ShortcutSlot {
  PoisonableMutex mutex;
  std::optional<std::string> accelerator;  // guarded by mutex
};

// One slot per kind, indexed by ShortcutKind.
using ShortcutSlots = std::array<ShortcutSlot, 3>;

// Registers `accelerator` for `kind` (the slot's lock held across every facility call):
// - the slot's own combination again (any spelling): the grab stays, the new text is stored;
// - another kind's combination, while the slot holds one of its own: taken over without a gap,
//   then the slot's old one is released;
// - a free combination: grabbed, then the slot's old one (if it still holds it) released;
// - with nothing held by the slot, a combination another kind holds is refused.
// On failure the facility's text comes back; a slot that still holds its combination keeps it,
// one that had lost it is emptied.
Result<void> register_tracked_shortcut(platform::shortcuts::GlobalShortcuts& facility,
                                       ShortcutSlot& slot, ShortcutKind kind,
                                       std::string_view accelerator,
                                       platform::shortcuts::ShortcutHandler handler);

// Empties the slot and releases its combination when the kind still holds it.
Result<void> unregister_tracked_shortcut(platform::shortcuts::GlobalShortcuts& facility,
                                         ShortcutSlot& slot, ShortcutKind kind);

// The "shortcut" argument trimmed of Unicode white space; "shortcut is required" when blank.
Result<std::string> required_shortcut(std::string_view shortcut);

}  // namespace lumo::native::settings
