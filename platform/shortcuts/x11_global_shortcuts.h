// Global shortcuts on X11: passive key grabs on the root window.
//
// Each combination is grabbed once per Caps Lock / Num Lock / Scroll Lock state, so it fires
// whatever lock is on. Key events reach a GDK filter on the root window and are delivered on the
// main thread: one Pressed per press (auto-repeat ignored), one Released at the key's release.
// X11 grants a client a grab it already holds without complaint, so which combinations are held
// is this object's own table.
//
// Under XWayland the compositor forwards keys to X11 clients only while one of their windows has
// the focus, so these shortcuts do not fire from a Wayland application.
#pragma once

#include <memory>

#include "platform/shortcuts/global_shortcuts.h"

namespace lumo::platform::shortcuts {

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  // On the main thread (the thread running the default main context), with GDK's display open.
  // Fails when the display is not an X11 one.
  static Result<std::unique_ptr<X11GlobalShortcuts>> create();
  // Releases every grab; main thread.
  ~X11GlobalShortcuts() override;

  X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
  X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

  // These may be called from any thread: they run on the main thread (the one that called
  // create()), and a caller on another thread waits until that thread's main loop has run them.
  Result<Combination> resolve(std::string_view text) override;
  std::optional<ShortcutOwner> owner(const Combination& combination) override;
  Result<void> register_shortcut(const Combination& combination, std::string_view text,
                                 ShortcutOwner owner, ShortcutHandler handler) override;
  Result<void> hand_over(const Combination& combination, ShortcutOwner owner,
                         ShortcutHandler handler) override;
  Result<void> unregister(const Combination& combination, ShortcutOwner owner) override;

  // Releases every grab now (the application is ending); main thread.
  void release_all();

 private:
  struct State;
  explicit X11GlobalShortcuts(std::unique_ptr<State> state);

  std::unique_ptr<State> m_state;  // touched on the main thread only
};

}  // namespace lumo::platform::shortcuts
