// System-wide keyboard shortcuts: what a global-shortcut facility offers.
//
// A caller resolves an accelerator text (platform/shortcuts/accelerator.h) to the facility's key
// combination, then registers it for an owner with a handler. Two texts naming one combination
// ("Ctrl+A", "control+a") resolve to equal combinations. The facility remembers which owner
// holds each combination: only that owner releases it, and a held combination is refused to
// everyone ("already registered") until it is released or handed over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::platform::shortcuts {

// A key combination as the facility grabs it.
struct Combination {
  std::uint32_t key = 0;
  std::uint32_t modifiers = 0;
  auto operator<=>(const Combination&) const = default;
};

enum class KeyState { Pressed, Released };

// Called where the facility delivers key events (the main thread); must not block.
using ShortcutHandler = std::function<void(KeyState state)>;

// Who registered a combination; the facility only compares it.
using ShortcutOwner = std::uint32_t;

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;

  // The combination an accelerator text names; fails when the text does not parse or its key is
  // not on this keyboard.
  virtual Result<Combination> resolve(std::string_view text) = 0;
  // Who holds the combination in this application, if anyone.
  virtual std::optional<ShortcutOwner> owner(const Combination& combination) = 0;
  // Grabs a free combination; `text` names it in error texts. Fails when this application or
  // another one holds it.
  virtual Result<void> register_shortcut(const Combination& combination, std::string_view text,
                                         ShortcutOwner owner, ShortcutHandler handler) = 0;
  // Gives a held combination to another owner and handler without releasing the grab.
  virtual Result<void> hand_over(const Combination& combination, ShortcutOwner owner,
                                 ShortcutHandler handler) = 0;
  // Releases the combination when `owner` holds it; fails otherwise and changes nothing.
  virtual Result<void> unregister(const Combination& combination, ShortcutOwner owner) = 0;
};

}  // namespace lumo::platform::shortcuts
