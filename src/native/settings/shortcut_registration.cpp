#include "native/settings/shortcut_registration.h"

#include <utility>

#include "lumo/text.h"

namespace lumo::native::settings {
namespace {

using platform::shortcuts::Combination;
using platform::shortcuts::GlobalShortcuts;
using platform::shortcuts::ShortcutOwner;

ShortcutOwner owner_id(ShortcutKind kind) {
  return static_cast<ShortcutOwner>(kind);
}

// The combination the slot's text names, when this kind still holds it.
std::optional<Combination> held_combination(GlobalShortcuts& facility, const ShortcutSlot& slot,
                                            ShortcutKind kind) {
  if (!slot.accelerator)
    return std::nullopt;
  auto combination = facility.resolve(*slot.accelerator);
  if (!combination || facility.owner(*combination) != owner_id(kind))
    return std::nullopt;
  return *combination;
}

}  // namespace

Result<void> register_tracked_shortcut(GlobalShortcuts& facility, ShortcutSlot& slot,
                                       ShortcutKind kind, std::string_view accelerator,
                                       platform::shortcuts::ShortcutHandler handler) {
  auto lock = slot.mutex.lock();
  if (!lock)
    return fail(std::string(kPoisonedShortcutLock));
  auto wanted = facility.resolve(accelerator);
  if (!wanted)
    return fail(std::move(wanted.error()));
  const auto held = held_combination(facility, slot, kind);

  if (held && *held == *wanted) {
    slot.accelerator = std::string(accelerator);
    return {};
  }
  if (!held) {
    if (auto registered =
            facility.register_shortcut(*wanted, accelerator, owner_id(kind), std::move(handler));
        !registered) {
      slot.accelerator.reset();
      return registered;
    }
    slot.accelerator = std::string(accelerator);
    return {};
  }
  // The slot holds another combination: take the new one first, then let the old one go.
  const auto holder = facility.owner(*wanted);
  auto taken =
      holder ? facility.hand_over(*wanted, owner_id(kind), std::move(handler))
             : facility.register_shortcut(*wanted, accelerator, owner_id(kind), std::move(handler));
  if (!taken)
    return taken;
  (void)facility.unregister(*held, owner_id(kind));
  slot.accelerator = std::string(accelerator);
  return {};
}

Result<void> unregister_tracked_shortcut(GlobalShortcuts& facility, ShortcutSlot& slot,
                                         ShortcutKind kind) {
  auto lock = slot.mutex.lock();
  if (!lock)
    return fail(std::string(kPoisonedShortcutLock));
  const auto held = held_combination(facility, slot, kind);
  slot.accelerator.reset();
  if (held)
    (void)facility.unregister(*held, owner_id(kind));
  return {};
}

Result<std::string> required_shortcut(std::string_view shortcut) {
  const std::string_view trimmed = text::trim_unicode(shortcut);
  if (trimmed.empty())
    return fail(std::string(kShortcutRequired));
  return std::string(trimmed);
}

}  // namespace lumo::native::settings
