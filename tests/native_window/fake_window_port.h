// An in-memory window system for the window operations: windows with state, a journal of every
// request in order, and a failure injected at a named request.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "native/window/window_port.h"

namespace lumo::native::window::testing {

// Simulates the windows and application services that window operations act on, so a test can read
// back what was requested and what changed. An operation looks a window up through the app object,
// which hands out a new handle over state kept per label. Window requests go through one journal
// first, and their effect is applied only if the journal lets them pass; events, dock presence and
// the badge follow the same pattern. Handles for a label share its state, and the journal and
// application state are common to them all. Nothing is locked, so concurrent use needs outside
// synchronization.
struct Journal {
  std::vector<std::string> entries;
  // "label.request" (or "app.request") that fails, and from which attempt on (1 = first call).
  std::map<std::string, int> failing;
  // Counted per full request text, arguments included: "main.set_skip_taskbar(true)" and
  // "main.set_skip_taskbar(false)" have separate counts, and a key in `failing` must match the
  // same text exactly.
  std::map<std::string, int> calls;

  // Records the request; answers its injected failure, if any.
  Result<void> record(const std::string& name) {
    // Written before the failure check, so a request that fails still shows up in the journal.
    entries.push_back(name);
    const int call = ++calls[name];
    auto found = failing.find(name);
    // With failing["main.show"] = 2 the first call passes, and the second and later ones fail; a
    // request cannot recover unless the test changes the entry.
    if (found != failing.end() && call >= found->second)
      return fail(fmt::format("{} failed", name));
    return {};
  }
};

// One window's state, shared by its handles and the test, which may change fields directly between
// calls without leaving a journal entry.
struct FakeWindowState {
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  // The window takes the focus at this set_focus call (0: never).
  int focus_on_attempt = 1;
  // Counts only the set_focus calls that the journal let pass; an injected failure does not use up
  // an attempt.
  int focus_requests = 0;
  bool skip_taskbar = false;
  PhysicalPosition position{100, 100};
  PhysicalSize inner{1000, 800};
  PhysicalSize chrome{0, 28};  // frame added to the inner size
  double scale = 1;
  std::optional<Monitor> monitor = Monitor{"fake", {0, 0}, {1920, 1080}, 1, {0, 0}, {1920, 1050}};
  std::optional<LogicalSize> min_size;
};

// A lightweight handle: it owns no window state of its own, so several handles for one label see
// each other's changes.
class FakeWindow final : public WindowPort {
 public:
  FakeWindow(std::string label, std::shared_ptr<FakeWindowState> state,
             std::shared_ptr<Journal> journal, std::shared_ptr<WindowState> app_state)
      : m_label(std::move(label)),
        m_state(std::move(state)),
        m_journal(std::move(journal)),
        m_app_state(std::move(app_state)) {}

  [[nodiscard]] const std::string& label() const override { return m_label; }
  // The same object the app's own state() returns when the handle comes from that app.
  [[nodiscard]] WindowState& state() override { return *m_app_state; }

  Result<void> show() override {
    return act("show", [&] { m_state->visible = true; });
  }
  Result<void> hide() override {
    return act("hide", [&] { m_state->visible = false; });
  }
  Result<void> unminimize() override {
    return act("unminimize", [&] { m_state->minimized = false; });
  }
  Result<void> set_focus() override {
    return act("set_focus", [&] {
      ++m_state->focus_requests;
      // With focus_on_attempt = 3 the first two calls succeed yet leave the window unfocused, and
      // the third focuses it. Success of set_focus therefore says nothing about is_focused. Hiding
      // the window does not clear the flag.
      if (m_state->focus_on_attempt != 0 && m_state->focus_requests >= m_state->focus_on_attempt) {
        m_state->focused = true;
      }
    });
  }
  Result<void> set_skip_taskbar(bool skip) override {
    return act(fmt::format("set_skip_taskbar({})", skip), [&] { m_state->skip_taskbar = skip; });
  }
  Result<void> start_dragging() override {
    return act("start_dragging", [] {});
  }

  Result<bool> is_visible() override { return query("is_visible", m_state->visible); }
  Result<bool> is_minimized() override { return query("is_minimized", m_state->minimized); }
  Result<bool> is_maximized() override { return query("is_maximized", m_state->maximized); }
  Result<bool> is_fullscreen() override { return query("is_fullscreen", m_state->fullscreen); }
  Result<bool> is_focused() override { return query("is_focused", m_state->focused); }

  Result<PhysicalPosition> outer_position() override {
    return query("outer_position", m_state->position);
  }
  Result<PhysicalSize> outer_size() override {
    // With the default state this is 1000x828: 1000 + 0 wide and 800 + 28 high.
    return query("outer_size", PhysicalSize{m_state->inner.width + m_state->chrome.width,
                                            m_state->inner.height + m_state->chrome.height});
  }
  Result<PhysicalSize> inner_size() override { return query("inner_size", m_state->inner); }
  Result<double> scale_factor() override { return query("scale_factor", m_state->scale); }
  Result<std::optional<Monitor>> current_monitor() override {
    return query("current_monitor", m_state->monitor);
  }
  // Answers with the same monitor as current_monitor, but under its own journal name, so either
  // query can be made to fail alone.
  Result<std::optional<Monitor>> primary_monitor() override {
    return query("primary_monitor", m_state->monitor);
  }

  // The minimum is only stored; the size setters do not enforce it.
  Result<void> set_min_inner_size(LogicalSize size) override {
    return act(fmt::format("set_min_inner_size({}x{})", size.width, size.height),
               [&] { m_state->min_size = size; });
  }
  Result<void> set_inner_size(LogicalSize size) override {
    return act(fmt::format("set_inner_size({}x{})", size.width, size.height), [&] {
      // Logical to physical, with the fraction cut off: at scale 1.25 a width of 101 gives 126.25
      // and is stored as 126.
      m_state->inner = {static_cast<std::uint32_t>(size.width * m_state->scale),
                        static_cast<std::uint32_t>(size.height * m_state->scale)};
    });
  }
  Result<void> set_inner_size_physical(PhysicalSize size) override {
    return act(fmt::format("set_inner_size_physical({}x{})", size.width, size.height),
               [&] { m_state->inner = size; });
  }
  Result<void> set_outer_position(PhysicalPosition position) override {
    return act(fmt::format("set_outer_position({}, {})", position.x, position.y), [&] {
      // A held move still answers success and is journaled, but it is dropped, not queued:
      // clearing the flag later does not apply it.
      if (!hold_moves)
        m_state->position = position;
    });
  }
  // Returns at once and leaves no journal entry, since a move that is not held has already taken
  // effect when set_outer_position returns.
  void await_outer_geometry(PhysicalPosition, std::optional<PhysicalSize>) override {}

  // Moves are accepted but not reported yet (a window manager that has not answered).
  bool hold_moves = false;

 private:
  std::string name(const std::string& request) const { return m_label + "." + request; }

  // Common path of the changing requests: the effect runs only after the journal accepted the
  // request, so an injected failure leaves the state untouched.
  template <class F>
  Result<void> act(const std::string& request, F&& effect) {
    if (auto done = m_journal->record(name(request)); !done)
      return done;
    effect();
    return {};
  }
  // Common path of the reads: they are journaled and can fail just like changes. The error is
  // wrapped anew because the journal answers a Result without a value.
  template <class T>
  Result<T> query(const std::string& request, T value) {
    if (auto done = m_journal->record(name(request)); !done)
      return fail(done.error());
    return value;
  }

  std::string m_label;
  std::shared_ptr<FakeWindowState> m_state;
  std::shared_ptr<Journal> m_journal;
  std::shared_ptr<WindowState> m_app_state;
};

struct EmittedEvent {
  std::optional<std::string> target;  // none: every window
  std::string event;
  Json payload;
};

class FakeApp final : public AppPort {
 public:
  explicit FakeApp(std::filesystem::path config_dir) : config(std::move(config_dir)) {}

  // Adds a live window with its state.
  std::shared_ptr<FakeWindowState> add(const std::string& label) {
    auto state = std::make_shared<FakeWindowState>();
    // Adding a label again installs a new state object; handles made earlier keep the old one.
    states[label] = state;
    live.insert(label);
    return state;
  }
  // A handle for the test itself. It ignores `live` and the app's hold_moves, and throws
  // std::out_of_range for a label that has no state.
  std::shared_ptr<FakeWindow> window(const std::string& label) {
    return std::make_shared<FakeWindow>(label, states.at(label), journal, app_state);
  }

  [[nodiscard]] WindowState& state() override { return *app_state; }

  std::shared_ptr<WindowPort> find_window(const std::string& label) override {
    if (!live.contains(label))
      return nullptr;
    auto found = std::make_shared<FakeWindow>(label, states.at(label), journal, app_state);
    // Copied at lookup, so changing the app's flag affects only windows found afterwards.
    found->hold_moves = hold_moves;
    return found;
  }

  Result<void, BuildWindowError> build_window_from_config(const std::string& label,
                                                          bool accept_first_mouse) override {
    // Goes straight into the entries, bypassing record(): `failing` has no effect on a build,
    // which fails through `configured` or `build_error` instead.
    journal->entries.push_back(
        fmt::format("app.build({}, accept_first_mouse={})", label, accept_first_mouse));
    // Checked first, so an unknown label answers ConfigNotFound even when build_error is set.
    if (!configured.contains(label)) {
      return fail(BuildWindowError{BuildWindowError::Kind::ConfigNotFound, ""});
    }
    if (build_error)
      return fail(BuildWindowError{BuildWindowError::Kind::BuildFailed, *build_error});
    // When set, the build reports success without adding a window, so looking up a label that was
    // not live still finds nothing.
    if (!build_leaves_missing) {
      if (!states.contains(label))
        states[label] = std::make_shared<FakeWindowState>();
      *states[label] = FakeWindowState{};
      states[label]->visible = label == "main";
      live.insert(label);
    }
    return {};
  }

  Result<void> emit(const std::string& event, const Json& payload) override {
    if (auto done = journal->record("app.emit(" + event + ")"); !done)
      return done;
    // Reached only by emits that passed, whereas the journal also lists the failed ones; the
    // payload is kept here alone.
    events.push_back({std::nullopt, event, payload});
    return {};
  }
  Result<void> emit_to(const std::string& label, const std::string& event,
                       const Json& payload) override {
    if (auto done = journal->record("app.emit_to(" + label + ", " + event + ")"); !done) {
      return done;
    }
    events.push_back({label, event, payload});
    return {};
  }

  Result<void> set_app_taskbar_visible(bool visible) override {
    if (auto done = journal->record(fmt::format("app.set_app_taskbar_visible({})", visible));
        !done) {
      return done;
    }
    taskbar_visible = visible;
    return {};
  }

  Result<void> set_badge_count(const std::string& target,
                               std::optional<std::uint32_t> count) override {
    // Keeps a count of zero ("0") apart from a cleared badge ("none") in the journal.
    const std::string shown = count ? std::to_string(*count) : "none";
    if (auto done = journal->record(fmt::format("app.set_badge_count({}, {})", target, shown));
        !done) {
      return done;
    }
    badge = count;
    return {};
  }

  Result<std::filesystem::path> config_dir() override {
    if (config.empty())
      return fail(std::string("no config directory"));
    return config;
  }

  // The pause is recorded and over at once.
  void after(std::chrono::milliseconds delay, std::function<void()> then) override {
    pauses.push_back(delay);
    // Runs inside this call, before after() returns. A step that schedules itself again therefore
    // nests deeper on the stack and needs its own limit on attempts.
    then();
  }

  // Only the requests that change something or ask the window system, without queries made for
  // the diagnostics lines.
  [[nodiscard]] std::vector<std::string> requests() const { return journal->entries; }

  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  // Fresh for each fake, as the application's is for each run.
  std::shared_ptr<WindowState> app_state = std::make_shared<WindowState>();
  std::map<std::string, std::shared_ptr<FakeWindowState>> states;
  // Labels that find_window can see. Each needs an entry in `states`; erasing a label here makes
  // the window disappear while its state stays readable.
  std::set<std::string> live;
  std::set<std::string> configured{"main", "widget"};
  std::optional<std::string> build_error;
  bool build_leaves_missing = false;
  bool hold_moves = false;
  // An empty path makes config_dir() fail.
  std::filesystem::path config;
  std::vector<EmittedEvent> events;
  std::optional<bool> taskbar_visible;
  // Empty both before any count was set and after it was cleared; the journal tells the two apart.
  std::optional<std::uint32_t> badge;
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace lumo::native::window::testing
