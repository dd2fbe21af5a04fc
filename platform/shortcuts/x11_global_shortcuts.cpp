/*
 * Grabs key combinations on the X root window and calls a handler when one is pressed or released.
 * resolve turns a text into a keycode and modifier bits, register_shortcut grabs that and records
 * it in grabs, and the root window's filter passes key events to on_key, which looks them up
 * there. Calls about one combination go through on_main_thread to the thread that made the object,
 * so grabs and the display need no lock. release_all and the destructor use the display directly
 * and belong on that thread.
 */
#include "platform/shortcuts/x11_global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>

#include <array>
#include <future>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/shortcuts/accelerator.h"

namespace lumo::platform::shortcuts {
namespace {

// Runs fn on `main_thread` and answers its result: at once when called there, else queued on the
// default main context (which that thread runs) while the caller waits. Xlib's display and GDK
// belong to that thread alone, so fn never runs anywhere else, even in a gap between two main
// loop iterations where another thread could take the context.
template <class F>
auto on_main_thread(std::thread::id main_thread, F&& fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  // Waiting for a task queued to this same thread would never end.
  if (std::this_thread::get_id() == main_thread)
    return fn();
  using Task = std::packaged_task<R()>;
  // On the heap because the source owns it and deletes it after the run. fn may capture the
  // caller's locals by reference, since the caller stays blocked until the result is there; an
  // exception in fn comes out of answer.get().
  auto* task = new Task(std::forward<F>(fn));
  auto answer = task->get_future();
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<Task*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return answer.get();
}

// The modifier bit (ShiftMask ... Mod5Mask) of the first modifier holding one of the keys.
unsigned modifier_of(Display* display, std::initializer_list<KeySym> keysyms) {
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr)
    return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
    for (int i = 0; i < map->max_keypermod && mask == 0; ++i) {
      // The map has eight rows of max_keypermod keycodes. With 4 per row, modifier 6 and i 1 read
      // index 25, and a match gives 1 << 6, which is Mod4Mask.
      const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
      if (keycode == 0)
        continue;
      for (KeySym keysym : keysyms) {
        if (XkbKeycodeToKeysym(display, keycode, 0, 0) == keysym)
          mask = 1U << modifier;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// An event's state also carries pointer buttons and the keyboard group; on_key masks with this so
// they do not spoil a match.
constexpr unsigned kAllModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}  // namespace

struct X11GlobalShortcuts::State {
  struct Grab {
    ShortcutOwner owner = 0;
    ShortcutHandler handler;
    bool down = false;
  };

  // The thread that made the facility and runs the default main context.
  std::thread::id main_thread;
  Display* display = nullptr;
  GdkDisplay* gdk_display = nullptr;
  GdkWindow* root = nullptr;
  bool filtering = false;
  std::map<Combination, Grab> grabs;

  // Caps Lock, Num Lock and Scroll Lock bits: a grab is made once per combination of them, and
  // they are ignored when an event is matched.
  [[nodiscard]] std::vector<unsigned> lock_masks() const {
    std::vector<unsigned> masks = {LockMask};
    for (unsigned mask :
         {modifier_of(display, {XK_Num_Lock}), modifier_of(display, {XK_Scroll_Lock})}) {
      if (mask != 0 && mask != LockMask)
        masks.push_back(mask);
    }
    return masks;
  }

  // All subsets of the lock bits, the empty one included. Caps Lock (2) and Num Lock on Mod2 (16)
  // give 0, 2, 16 and 18; a third lock bit doubles that to eight.
  [[nodiscard]] std::vector<unsigned> lock_variants() const {
    const auto masks = lock_masks();
    std::vector<unsigned> variants;
    for (unsigned subset = 0; subset < (1U << masks.size()); ++subset) {
      unsigned variant = 0;
      for (std::size_t i = 0; i < masks.size(); ++i) {
        if (subset & (1U << i))
          variant |= masks[i];
      }
      variants.push_back(variant);
    }
    return variants;
  }

  // Grabs (or releases) every lock variant; answers the X error code of the grab (0: none).
  int set_grabs(const Combination& combination, bool grab) const {
    const Window root_window = GDK_WINDOW_XID(root);
    // X reports a refused grab later, and GDK ends the program on an untrapped error. The pop
    // waits for the server's answers, so the returned code covers the requests made in between.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned variant : lock_variants()) {
      const unsigned modifiers = combination.modifiers | variant;
      if (grab) {
        // X matches modifiers exactly, so without the variants a shortcut would fail while Num
        // Lock is on. The async modes keep keyboard and pointer events flowing during the grab.
        XGrabKey(display, static_cast<int>(combination.key), modifiers, root_window, False,
                 GrabModeAsync, GrabModeAsync);
      } else {
        XUngrabKey(display, static_cast<int>(combination.key), modifiers, root_window);
      }
    }
    return gdk_x11_display_error_trap_pop(gdk_display);
  }

  void on_key(bool press, unsigned keycode, unsigned state) {
    ShortcutHandler handler;
    if (press) {
      unsigned ignored = 0;
      for (unsigned mask : lock_masks())
        ignored |= mask;
      // Ctrl+A with Num Lock on Mod2 arrives as 4 | 16 = 20; taking away the lock bits leaves 4,
      // as it was registered.
      const Combination combination{keycode, state & kAllModifiers & ~ignored};
      const auto found = grabs.find(combination);
      // A press while the combination is down is auto-repeat.
      if (found == grabs.end() || found->second.down)
        return;
      found->second.down = true;
      // A copy is called, not the stored function: a handler may unregister or hand over its own
      // combination, which destroys the one in the map.
      handler = found->second.handler;
      if (handler)
        handler(KeyState::Pressed);
      return;
    }
    // The modifiers may already be up: the release belongs to the combination down on this key.
    for (auto& [combination, grab] : grabs) {
      if (combination.key == keycode && grab.down) {
        grab.down = false;
        handler = grab.handler;
        break;
      }
    }
    if (handler)
      handler(KeyState::Released);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* xevent = static_cast<XEvent*>(native);
    if (xevent->type != KeyPress && xevent->type != KeyRelease)
      return GDK_FILTER_CONTINUE;
    auto* self = static_cast<State*>(data);
    self->on_key(xevent->type == KeyPress, xevent->xkey.keycode, xevent->xkey.state);
    return GDK_FILTER_REMOVE;
  }
};

X11GlobalShortcuts::X11GlobalShortcuts(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Result<std::unique_ptr<X11GlobalShortcuts>> X11GlobalShortcuts::create() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display))
    return fail(std::string("global shortcuts need an X11 display"));
  auto state = std::make_unique<State>();
  // create has to run on the thread that runs the default main context, as on_main_thread compares
  // against this id.
  state->main_thread = std::this_thread::get_id();
  state->gdk_display = gdk_display;
  state->display = GDK_DISPLAY_XDISPLAY(gdk_display);
  state->root = gdk_get_default_root_window();
  // Held keys then repeat as presses alone, which on_key drops.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(state->display, True, &supported);
  // The raw pointer stays valid when state is moved into the object, and the destructor removes
  // the filter before State goes.
  gdk_window_add_filter(state->root, &State::filter, state.get());
  state->filtering = true;
  return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(std::move(state)));
}

X11GlobalShortcuts::~X11GlobalShortcuts() {
  release_all();
  if (m_state->filtering)
    gdk_window_remove_filter(m_state->root, &State::filter, m_state.get());
}

void X11GlobalShortcuts::release_all() {
  for (const auto& [combination, grab] : m_state->grabs)
    (void)m_state->set_grabs(combination, false);
  m_state->grabs.clear();
  XFlush(m_state->display);
}

Result<Combination> X11GlobalShortcuts::resolve(std::string_view text) {
  auto accelerator = parse_accelerator(text);
  if (!accelerator)
    return fail(std::move(accelerator.error()));
  return on_main_thread(m_state->main_thread, [&]() -> Result<Combination> {
    Display* display = m_state->display;
    // GDK key values and X keysyms are the same numbers on X11.
    const KeySym keysym = accelerator->keyval;
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0)
      return fail(fmt::format("the key of shortcut `{}` is not on this keyboard", text));
    unsigned modifiers = 0;
    if (accelerator->modifiers & kControl)
      modifiers |= ControlMask;
    if (accelerator->modifiers & kShift)
      modifiers |= ShiftMask;
    // Alt and Super have no fixed bit in X: the keyboard's own mapping is asked, with Mod1 and
    // Mod4 as fallbacks.
    if (accelerator->modifiers & kAlt) {
      const unsigned alt = modifier_of(display, {XK_Alt_L, XK_Alt_R, XK_Meta_L});
      modifiers |= alt != 0 ? alt : Mod1Mask;
    }
    if (accelerator->modifiers & kSuper) {
      const unsigned super = modifier_of(display, {XK_Super_L, XK_Super_R});
      modifiers |= super != 0 ? super : Mod4Mask;
    }
    // A symbol typed with Shift ("!", "?") needs Shift held.
    if (XkbKeycodeToKeysym(display, keycode, 0, 0) != keysym &&
        XkbKeycodeToKeysym(display, keycode, 0, 1) == keysym)
      modifiers |= ShiftMask;
    // On a layout with ! above 1, Ctrl+! ends as that keycode with 4 | 1 = 5, the same as
    // Ctrl+Shift+1, so both texts share one grab.
    return Combination{keycode, modifiers};
  });
}

std::optional<ShortcutOwner> X11GlobalShortcuts::owner(const Combination& combination) {
  return on_main_thread(m_state->main_thread, [&]() -> std::optional<ShortcutOwner> {
    const auto found = m_state->grabs.find(combination);
    if (found == m_state->grabs.end())
      return std::nullopt;
    return found->second.owner;
  });
}

Result<void> X11GlobalShortcuts::register_shortcut(const Combination& combination,
                                                   std::string_view text, ShortcutOwner owner,
                                                   ShortcutHandler handler) {
  return on_main_thread(m_state->main_thread, [&]() -> Result<void> {
    // Checked here even if the caller has just asked owner, because another thread can register in
    // between. X would not refuse a second grab by the same client.
    if (m_state->grabs.contains(combination))
      return fail(fmt::format("shortcut `{}` is already registered", text));
    const int error = m_state->set_grabs(combination, true);
    if (error != 0) {
      // Some lock variants may have been granted before the refusal.
      (void)m_state->set_grabs(combination, false);
      if (error == BadAccess)
        return fail(fmt::format("shortcut `{}` is taken by another application", text));
      return fail(fmt::format("shortcut `{}` could not be registered (X error {})", text, error));
    }
    m_state->grabs.emplace(combination, State::Grab{owner, std::move(handler), false});
    return {};
  });
}

Result<void> X11GlobalShortcuts::hand_over(const Combination& combination, ShortcutOwner owner,
                                           ShortcutHandler handler) {
  return on_main_thread(m_state->main_thread, [&]() -> Result<void> {
    const auto found = m_state->grabs.find(combination);
    if (found == m_state->grabs.end())
      return fail(std::string("shortcut is not registered"));
    // down is kept, so a key held during the change reports its release to the new handler. The
    // present owner is not compared.
    found->second.owner = owner;
    found->second.handler = std::move(handler);
    return {};
  });
}

Result<void> X11GlobalShortcuts::unregister(const Combination& combination, ShortcutOwner owner) {
  return on_main_thread(m_state->main_thread, [&]() -> Result<void> {
    const auto found = m_state->grabs.find(combination);
    // A combination held by another owner gives the same error as a free one.
    if (found == m_state->grabs.end() || found->second.owner != owner)
      return fail(std::string("shortcut is not registered"));
    (void)m_state->set_grabs(combination, false);
    XFlush(m_state->display);
    m_state->grabs.erase(found);
    return {};
  });
}

}  // namespace lumo::platform::shortcuts
