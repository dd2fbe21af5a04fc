// The shortcut registration procedure on an in-memory facility that models grabs, other
// applications' grabs and the routing of key presses.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "native/settings/shortcut_registration.h"
#include "platform/shortcuts/accelerator.h"

namespace lumo::native::settings {
namespace {

using platform::shortcuts::Combination;
using platform::shortcuts::KeyState;
using platform::shortcuts::ShortcutHandler;
using platform::shortcuts::ShortcutOwner;

// Stands in for the desktop's key grabs with a map from combination to owner and handler, so that
// the tracked registration procedure runs without a display. The fixture joins one such facility
// to one slot per kind; set() registers a handler that notes its kind's name, and presses() plays
// a key stroke and returns the names noted. This lets a test compare two things that can drift
// apart: the text a slot remembers and the grab that is really held.
class InMemoryShortcuts final : public platform::shortcuts::GlobalShortcuts {
 public:
  struct Grab {
    ShortcutOwner owner;
    ShortcutHandler handler;
  };
  std::map<Combination, Grab> grabs;
  std::set<Combination> other_applications;

  // Uses the real parser, so spellings such as "Ctrl+Alt+A" and "control+alt+a" land on the same
  // map key.
  Result<Combination> resolve(std::string_view text) override {
    auto parsed = platform::shortcuts::parse_accelerator(text);
    if (!parsed)
      return fail(std::move(parsed.error()));
    return Combination{parsed->keyval, parsed->modifiers};
  }
  std::optional<ShortcutOwner> owner(const Combination& combination) override {
    const auto found = grabs.find(combination);
    return found == grabs.end() ? std::nullopt : std::optional(found->second.owner);
  }
  Result<void> register_shortcut(const Combination& combination, std::string_view text,
                                 ShortcutOwner owner, ShortcutHandler handler) override {
    // The owner is not considered: even the present holder is refused a second registration. A
    // repeated set() can thus succeed only if the procedure does more than register again.
    if (grabs.contains(combination))
      return fail("shortcut `" + std::string(text) + "` is already registered");
    if (other_applications.contains(combination))
      return fail("shortcut `" + std::string(text) + "` is taken by another application");
    grabs.emplace(combination, Grab{owner, std::move(handler)});
    return {};
  }
  Result<void> hand_over(const Combination& combination, ShortcutOwner owner,
                         ShortcutHandler handler) override {
    // Owner and handler are replaced in place without asking who held them, so the combination is
    // at no moment free for others.
    const auto found = grabs.find(combination);
    if (found == grabs.end())
      return fail(std::string("shortcut is not registered"));
    found->second = Grab{owner, std::move(handler)};
    return {};
  }
  Result<void> unregister(const Combination& combination, ShortcutOwner owner) override {
    const auto found = grabs.find(combination);
    // A wrong owner gets the same answer as a missing grab. This check is what keeps a kind that
    // lost its combination from releasing the new holder's.
    if (found == grabs.end() || found->second.owner != owner)
      return fail(std::string("shortcut is not registered"));
    grabs.erase(found);
    return {};
  }

  Combination combination(std::string_view text) { return *resolve(text); }
  // Press and release: the handler of whoever holds the combination sees both.
  void press(std::string_view text) {
    const auto found = grabs.find(combination(text));
    if (found == grabs.end())
      return;
    // A copy, so the function being run stays alive even if it releases or replaces its own grab.
    auto handler = found->second.handler;
    handler(KeyState::Pressed);
    handler(KeyState::Released);
  }
};

struct ShortcutRegistrationTest : ::testing::Test {
  InMemoryShortcuts facility;
  ShortcutSlots slots;
  std::vector<std::string> fired;

  // The enumerator's value is the index, so each kind must have a slot at its own number.
  ShortcutSlot& slot(ShortcutKind kind) { return slots[static_cast<std::size_t>(kind)]; }

  Result<void> set(ShortcutKind kind, std::string_view text) {
    const std::string name = kind == ShortcutKind::ToggleMainWindow ? "toggle"
                             : kind == ShortcutKind::Screenshot     ? "screenshot"
                                                                    : "quick-settings";
    // The facility keeps the handler after set() returns, hence the name is captured by value.
    // Only the press is noted, so one key stroke adds one entry although the handler runs twice.
    return register_tracked_shortcut(facility, slot(kind), kind, text, [this, name](KeyState s) {
      if (s == KeyState::Pressed)
        fired.push_back(name);
    });
  }

  std::vector<std::string> presses(std::string_view text) {
    // Without this, names from an earlier key stroke would show up in the result.
    fired.clear();
    facility.press(text);
    return fired;
  }
};

using Strings = std::vector<std::string>;
constexpr auto kToggle = ShortcutKind::ToggleMainWindow;
constexpr auto kScreenshot = ShortcutKind::Screenshot;

// The two failures come at different stages: `Foo` never resolves, while Ctrl+Alt+X resolves but
// can't be grabbed. For the old shortcut to survive both, it may be given up only once the new one
// is held.
TEST_F(ShortcutRegistrationTest, AFailedSwapKeepsTheOldShortcut) {
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+T"));
  EXPECT_EQ(set(kToggle, "Ctrl+Foo").error(), "unknown key `Foo` in shortcut `Ctrl+Foo`");
  facility.other_applications.insert(facility.combination("Ctrl+Alt+X"));
  EXPECT_EQ(set(kToggle, "Ctrl+Alt+X").error(),
            "shortcut `Ctrl+Alt+X` is taken by another application");
  EXPECT_EQ(slot(kToggle).accelerator, "Ctrl+Alt+T");
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"toggle"});
  // A good swap releases the old one.
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+Y"));
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{});
  EXPECT_EQ(presses("Ctrl+Alt+Y"), Strings{"toggle"});
  // One grab left shows that the old combination was released, not merely silenced.
  EXPECT_EQ(facility.grabs.size(), 1u);
}

// The third call differs in spelling only, so the slot's text changes while the grab stays single.
TEST_F(ShortcutRegistrationTest, TheSameCombinationAgainKeepsOneGrabAndStoresTheNewText) {
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+A"));
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+A"));
  ASSERT_TRUE(set(kScreenshot, "control+alt+a"));
  EXPECT_EQ(slot(kScreenshot).accelerator, "control+alt+a");
  EXPECT_EQ(facility.grabs.size(), 1u);
  EXPECT_EQ(presses("Ctrl+Alt+A"), Strings{"screenshot"});
}

TEST_F(ShortcutRegistrationTest, ABlankShortcutIsRequiredBeforeAnythingChanges) {
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+T"));
  EXPECT_EQ(required_shortcut("  ").error(), "shortcut is required");
  EXPECT_EQ(slot(kToggle).accelerator, "Ctrl+Alt+T");
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"toggle"});
}

// A kind that already holds a combination may take over another kind's. The screenshot moves from
// Ctrl+Alt+S to Ctrl+Alt+T, which frees S and leaves the toggle slot with a text it no longer has
// a grab for.
TEST_F(ShortcutRegistrationTest, TakingAnotherKindsCombinationWhileHoldingOneHandsItOver) {
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+T"));
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+S"));
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+T"));
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"screenshot"});
  EXPECT_EQ(presses("Ctrl+Alt+S"), Strings{});
  // The toggle slot still names it but no longer holds it: releasing it leaves the screenshot's.
  EXPECT_EQ(slot(kToggle).accelerator, "Ctrl+Alt+T");
  ASSERT_TRUE(unregister_tracked_shortcut(facility, slot(kToggle), kToggle));
  EXPECT_EQ(slot(kToggle).accelerator, std::nullopt);
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"screenshot"});
}

TEST_F(ShortcutRegistrationTest, TheLoserOfATakeOverCannotReleaseItWithItsNextSwap) {
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+T"));
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+S"));
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+T"));
  // The toggle slot still names Ctrl+Alt+T as its old shortcut here, but the screenshot owns it.
  // Releasing it without regard to the owner would silence the screenshot.
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+U"));
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"screenshot"});
  EXPECT_EQ(presses("Ctrl+Alt+U"), Strings{"toggle"});
}

// Unlike a kind that holds something, one with an empty slot gets no hand-over: it takes the plain
// registration path and is refused.
TEST_F(ShortcutRegistrationTest, AnEmptySlotIsRefusedAnotherKindsCombination) {
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+T"));
  EXPECT_EQ(set(kScreenshot, "Ctrl+Alt+T").error(), "shortcut `Ctrl+Alt+T` is already registered");
  EXPECT_EQ(slot(kScreenshot).accelerator, std::nullopt);
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"toggle"});
  ASSERT_TRUE(unregister_tracked_shortcut(facility, slot(kToggle), kToggle));
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{});
  EXPECT_TRUE(facility.grabs.empty());
}

TEST_F(ShortcutRegistrationTest, ALostCombinationThatCannotBeTakenBackEmptiesTheSlot) {
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+T"));
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+S"));
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+T"));
  // The slot already names this text, yet the grab belongs to the screenshot, so matching texts
  // alone must not count as success. In contrast to a failed swap, there is no working shortcut to
  // keep, and the slot ends up empty.
  EXPECT_EQ(set(kToggle, "Ctrl+Alt+T").error(), "shortcut `Ctrl+Alt+T` is already registered");
  EXPECT_EQ(slot(kToggle).accelerator, std::nullopt);
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"screenshot"});
}

TEST_F(ShortcutRegistrationTest,
       UnregisteringWhenEmptyAnswersAndALaterRegistrationReleasesNothing) {
  ASSERT_TRUE(set(kScreenshot, "Ctrl+Alt+S"));
  // Releasing an empty slot succeeds and leaves no trace that could make the next registration
  // release someone else's grab.
  ASSERT_TRUE(unregister_tracked_shortcut(facility, slot(kToggle), kToggle));
  ASSERT_TRUE(set(kToggle, "Ctrl+Alt+T"));
  EXPECT_EQ(presses("Ctrl+Alt+S"), Strings{"screenshot"});
  EXPECT_EQ(presses("Ctrl+Alt+T"), Strings{"toggle"});
}

TEST_F(ShortcutRegistrationTest, APoisonedSlotRefusesEveryCall) {
  try {
    // The exception leaves this scope while the lock is held, which poisons the mutex. Later calls
    // on the slot then answer with an error instead of working on state that may be half changed.
    auto lock = slot(kToggle).mutex.lock();
    throw std::runtime_error("a task failed while holding the slot");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(set(kToggle, "Ctrl+Alt+T").error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(unregister_tracked_shortcut(facility, slot(kToggle), kToggle).error(),
            "poisoned lock: another task failed inside");
  // Other kinds do not wait for or share the toggle's lock.
  EXPECT_TRUE(set(kScreenshot, "Ctrl+Alt+S"));
}

}  // namespace
}  // namespace lumo::native::settings
