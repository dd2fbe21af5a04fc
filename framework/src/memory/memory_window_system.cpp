/*
 * Keeps windows as plain records and imitates how a window manager treats them. A request on a
 * window goes through request, which journals it, may fail it on demand and looks the window up.
 * Geometry changes pass through configure and apply to report_geometry, which posts events for
 * what differs from the last report; with late_configures they first wait in m_pending for
 * deliver_configures. Callers waiting for a geometry sit in m_waits until a change satisfies them
 * or expire_geometry_waits lets them go. The user_ methods play the person at the screen and leave
 * no journal entry.
 */
#include "lumo/framework/memory_window_system.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "runtime/main_thread.h"

namespace lumo::framework {
namespace {

// The right and bottom edges are exclusive, so of two monitors side by side only one claims a
// point: with 1920 pixels from x 0, 1919 is inside and 1920 is not. The 64-bit sums cannot
// overflow and keep the comparison signed.
bool holds(const Monitor& monitor, PhysicalPosition point) {
  return point.x >= monitor.position.x && point.y >= monitor.position.y &&
         point.x < monitor.position.x + static_cast<std::int64_t>(monitor.size.width) &&
         point.y < monitor.position.y + static_cast<std::int64_t>(monitor.size.height);
}

// Rounds to the nearest pixel: 333 at scale 1.5 is 499.5 and gives 500. Negative results become 0,
// since converting them to an unsigned type would be undefined.
std::uint32_t physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::max(0.0, std::round(logical * scale)));
}

// Where a window of this outer size stands in the middle of the monitor's work area.
PhysicalPosition centred(const Monitor& monitor, PhysicalSize outer) {
  // Works on signed values so that a window larger than the room starts before it: room 1050 and
  // length 1200 give an offset of -75, where unsigned arithmetic would wrap. A length of 800 in
  // 1920 gives 560.
  const auto middle = [](std::int32_t start, std::uint32_t room, std::uint32_t length) {
    return start + (static_cast<std::int32_t>(room) - static_cast<std::int32_t>(length)) / 2;
  };
  return {middle(monitor.work_area_position.x, monitor.work_area_size.width, outer.width),
          middle(monitor.work_area_position.y, monitor.work_area_size.height, outer.height)};
}

// The frame holds the total extra width and height of the decoration, both sides together.
PhysicalSize outer_of(const MemoryWindow& window) {
  return {window.inner.width + window.frame.width, window.inner.height + window.frame.height};
}

}  // namespace

// Notes the request even when it is going to fail. The number in failing is the first call that
// fails: with 2, the first call of that exact text succeeds and the second and later ones fail.
Result<void> RequestJournal::record(const std::string& request) {
  entries.push_back(request);
  const int call = ++calls[request];
  auto found = failing.find(request);
  if (found != failing.end() && call >= found->second)
    return fail(fmt::format("{} failed", request));
  return {};
}

MemoryWindowSystem::MemoryWindowSystem()
    : monitors{Monitor{"memory", {0, 0}, {1920, 1080}, 1, {0, 0}, {1920, 1050}}} {}

// Geometry the test arranges after adding a window counts as what the window reported: it is
// taken at the window's first request.
MemoryWindow& MemoryWindowSystem::add(const std::string& label) {
  // A window already held under this label is replaced without a Destroyed event.
  m_windows[label] = MemoryWindow{};
  m_reported.erase(label);
  m_arranged.insert(label);
  return m_windows[label];
}

// Makes the arranged geometry the last reported one, without posting events. Otherwise
// report_geometry would take the window's first change for a first report and post both its size
// and its position. Erasing the label lets this happen once for each add.
void MemoryWindowSystem::take_arranged(const std::string& label) {
  if (m_arranged.erase(label) == 0)
    return;
  auto found = m_windows.find(label);
  if (found == m_windows.end())
    return;
  const MemoryWindow& window = found->second;
  m_reported[label] =
      Reported{window.position, window.inner, monitor_of(window).value_or(Monitor{}).scale_factor};
}

// Clears what is kept under the label before the handlers hear of it, so they find the window gone
// and a new window of the same name inherits no queued change. Removing an unknown label is
// silent, which keeps Destroyed to one per window.
void MemoryWindowSystem::remove(const std::string& label) {
  if (m_windows.erase(label) == 0)
    return;
  m_reported.erase(label);
  m_arranged.erase(label);
  std::erase_if(m_pending, [&](const Pending& pending) { return pending.label == label; });
  WindowEvent event;
  event.kind = WindowEventKind::Destroyed;
  deliver(label, std::move(event));
}

// Calls the handlers before returning, unlike post: request_close needs their verdict at once.
void MemoryWindowSystem::deliver(const std::string& label, WindowEvent event) {
  if (events)
    events(label, event);
}

void MemoryWindowSystem::post(const std::string& label, WindowEvent event) {
  if (!events)
    return;
  // The task owns copies of the sink, the label and the event, so it does not depend on this
  // object or the window when it runs.
  runtime::post_to_main([sink = events, label, event = std::move(event)] { sink(label, event); });
}

// Posts what changed since the last report and then makes the present state the new baseline.
// Hidden windows report nothing, so changes made meanwhile come out together at the next report
// after they are shown.
void MemoryWindowSystem::report_geometry(const std::string& label) {
  auto found = m_windows.find(label);
  if (found == m_windows.end() || !found->second.visible)
    return;
  const MemoryWindow& window = found->second;
  const double scale = monitor_of(window).value_or(Monitor{}).scale_factor;
  auto reported = m_reported.find(label);
  const bool first = reported == m_reported.end();
  // A window without an earlier report gets an entry with its present values; the first flag then
  // forces its size and position out although nothing differs.
  if (first)
    reported = m_reported.emplace(label, Reported{window.position, window.inner, scale}).first;
  Reported& last = reported->second;
  if (first || !(window.inner == last.inner)) {
    WindowEvent event;
    event.kind = WindowEventKind::Resized;
    event.size = window.inner;
    post(label, std::move(event));
  }
  if (first || !(window.position == last.position)) {
    WindowEvent event;
    event.kind = WindowEventKind::Moved;
    event.position = window.position;
    post(label, std::move(event));
  }
  // Moving to a monitor of another scale is what triggers this. A first report has no earlier
  // scale to differ from.
  if (!first && scale != last.scale) {
    WindowEvent event;
    event.kind = WindowEventKind::ScaleFactorChanged;
    event.scale_factor = scale;
    post(label, std::move(event));
  }
  last = Reported{window.position, window.inner, scale};
}

// Takes the focus from whoever has it before giving it to the label, so at most one window is
// focused and the loss is posted before the gain. An empty label only takes it away: it differs
// from every window's name.
void MemoryWindowSystem::move_focus(const std::optional<std::string>& label) {
  for (auto& [other_label, other] : m_windows) {
    if (other.focused && other_label != label) {
      other.focused = false;
      WindowEvent event;
      event.kind = WindowEventKind::Focused;
      event.focused = false;
      post(other_label, std::move(event));
    }
  }
  if (!label)
    return;
  auto found = m_windows.find(*label);
  // A window that already has the focus gets no second event.
  if (found == m_windows.end() || found->second.focused)
    return;
  found->second.focused = true;
  WindowEvent event;
  event.kind = WindowEventKind::Focused;
  event.focused = true;
  post(*label, std::move(event));
}

void MemoryWindowSystem::request_close(const std::string& label) {
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  // The flag is shared by copies of the event, so a handler that sees the event as const can still
  // veto the close through it. It is read right after deliver, so a veto set later has no effect.
  event.close_prevented = std::make_shared<std::atomic<bool>>(false);
  deliver(label, event);
  if (!event.close_prevented->load())
    remove(label);
}

// Goes straight to apply, so a person's move takes effect at once even when late_configures holds
// back the program's own requests.
void MemoryWindowSystem::user_moves(const std::string& label, PhysicalPosition position) {
  if (!m_windows.contains(label))
    return;
  // Has to come before the change, or the new position would itself be taken as already reported
  // and no Moved event would follow.
  take_arranged(label);
  apply({label, position, std::nullopt});
  end_satisfied_waits();
}

// The size is the inner one; the outer size follows by adding the frame. The size limits are not
// applied.
void MemoryWindowSystem::user_resizes(const std::string& label, PhysicalSize inner) {
  if (!m_windows.contains(label))
    return;
  take_arranged(label);
  apply({label, std::nullopt, inner});
  end_satisfied_waits();
}

// A hidden or unknown window leaves the focus where it is. An empty label takes it from all
// windows.
void MemoryWindowSystem::user_focuses(const std::optional<std::string>& label) {
  if (label) {
    auto found = m_windows.find(*label);
    if (found == m_windows.end() || !found->second.visible)
      return;
  }
  move_focus(label);
}

void MemoryWindowSystem::user_minimizes(const std::string& label) {
  auto found = m_windows.find(label);
  if (found == m_windows.end())
    return;
  found->second.minimized = true;
  // The focus goes to no other window; a later request or user action has to place it.
  if (found->second.focused)
    move_focus(std::nullopt);
}

// The check keeps an unknown label from producing a CloseRequested event.
void MemoryWindowSystem::user_closes(const std::string& label) {
  if (m_windows.contains(label))
    request_close(label);
}

// Throws std::out_of_range for an unknown label.
MemoryWindow& MemoryWindowSystem::window(const std::string& label) {
  return m_windows.at(label);
}

// Carries out one change, of which either half may be absent. A window removed in the meantime is
// passed over.
void MemoryWindowSystem::apply(const Pending& pending) {
  auto found = m_windows.find(pending.label);
  if (found == m_windows.end())
    return;
  if (pending.position)
    found->second.position = *pending.position;
  if (pending.inner)
    found->second.inner = *pending.inner;
  report_geometry(pending.label);
}

void MemoryWindowSystem::deliver_configures() {
  // The queue is emptied before the loop, so a change queued while it runs waits for the next
  // call. Changes apply in the order they were asked for, each with its own events.
  for (const Pending& pending : std::exchange(m_pending, {}))
    apply(pending);
  end_satisfied_waits();
}

// Plays the time limit running out: each wait ends whether or not its geometry came. Waits opened
// by a callback land in the emptied list and stay.
void MemoryWindowSystem::expire_geometry_waits() {
  for (Wait& wait : std::exchange(m_waits, {}))
    wait.then();
}

// A window that is gone counts as satisfied, so that nobody waits for it forever. The position has
// to match exactly; the size, if one is given, is compared with the outer size.
bool MemoryWindowSystem::reports(const Wait& wait) const {
  auto found = m_windows.find(wait.label);
  if (found == m_windows.end())
    return true;
  const MemoryWindow& window = found->second;
  return window.position == wait.position && (!wait.size || outer_of(window) == *wait.size);
}

// A `then` may open another wait: the ones that end are taken out before any runs.
void MemoryWindowSystem::end_satisfied_waits() {
  std::vector<Wait> ended;
  std::erase_if(m_waits, [&](Wait& wait) {
    if (!reports(wait))
      return false;
    ended.push_back(std::move(wait));
    return true;
  });
  for (Wait& wait : ended)
    wait.then();
}

// The caller names the field through a pointer to member, so one body serves all boolean queries,
// with the journal entry and the failures of request.
Result<bool> MemoryWindowSystem::read_flag(const std::string& label, const std::string& name,
                                           bool MemoryWindow::*member) {
  auto window = request(label, name);
  if (!window)
    return fail(window.error());
  return (**window).*member;
}

// A size or position request: carried out at once, or queued until the configure arrives.
void MemoryWindowSystem::configure(Pending pending) {
  // The request itself succeeds now, while the geometry read back stays the old one until
  // deliver_configures.
  if (late_configures) {
    m_pending.push_back(std::move(pending));
    return;
  }
  apply(pending);
  end_satisfied_waits();
}

Result<MemoryWindow*> MemoryWindowSystem::request(const std::string& label,
                                                  const std::string& name) {
  // Recorded before the lookup, so requests on unknown windows also show in the journal.
  if (auto recorded = journal->record(label + "." + name); !recorded)
    return fail(recorded.error());
  take_arranged(label);
  auto found = m_windows.find(label);
  if (found == m_windows.end())
    return fail(fmt::format("window `{}` not found", label));
  // Points into m_windows and is good only until that window is removed.
  return &found->second;
}

// Only the window's top-left corner decides. With a single monitor at 0, 0, a window at x -10 is
// on no monitor even if most of it shows. Where monitors overlap, the first in the list wins.
std::optional<Monitor> MemoryWindowSystem::monitor_of(const MemoryWindow& window) const {
  for (const Monitor& monitor : monitors) {
    if (holds(monitor, window.position))
      return monitor;
  }
  return std::nullopt;
}

bool MemoryWindowSystem::has_window(const std::string& label) {
  return m_windows.contains(label);
}

std::vector<std::string> MemoryWindowSystem::window_labels() {
  std::vector<std::string> out;
  for (const auto& [label, window] : m_windows)
    out.push_back(label);
  return out;
}

Result<void> MemoryWindowSystem::show(const std::string& label) {
  auto window = request(label, "show");
  if (!window)
    return fail(window.error());
  (*window)->visible = true;
  // After the flag is set, because report_geometry skips hidden windows.
  report_geometry(label);
  return {};
}

// The last report is kept, so showing the window again posts only what changed in between.
Result<void> MemoryWindowSystem::hide(const std::string& label) {
  auto window = request(label, "hide");
  if (!window)
    return fail(window.error());
  (*window)->visible = false;
  if ((*window)->focused)
    move_focus(std::nullopt);
  return {};
}

Result<void> MemoryWindowSystem::unminimize(const std::string& label) {
  auto window = request(label, "unminimize");
  if (!window)
    return fail(window.error());
  (*window)->minimized = false;
  return {};
}

// The window manager moves the focus to a visible window once it has been asked often enough;
// the window that had it loses it.
Result<void> MemoryWindowSystem::set_focus(const std::string& label) {
  auto window = request(label, "set_focus");
  if (!window)
    return fail(window.error());
  MemoryWindow& target = **window;
  ++target.focus_requests;
  // A focus_on_attempt of 0 never gives the focus; 3 gives it on the third request. Requests made
  // while hidden count as well, and the counter is not reset, so later requests keep succeeding.
  if (!target.visible || target.focus_on_attempt == 0 ||
      target.focus_requests < target.focus_on_attempt) {
    // Success only says that the request was made; whether the focus came shows in the focused
    // flag.
    return {};
  }
  move_focus(label);
  return {};
}

Result<void> MemoryWindowSystem::set_skip_taskbar(const std::string& label, bool skip) {
  // The argument is part of the journal name, so a test can count or fail the true and false calls
  // separately.
  auto window = request(label, fmt::format("set_skip_taskbar({})", skip));
  if (!window)
    return fail(window.error());
  (*window)->skip_taskbar = skip;
  return {};
}

Result<bool> MemoryWindowSystem::is_skip_taskbar(const std::string& label) {
  return read_flag(label, "is_skip_taskbar", &MemoryWindow::skip_taskbar);
}

// Only journals the request and checks that the window exists; nothing moves.
Result<void> MemoryWindowSystem::start_dragging(const std::string& label) {
  auto window = request(label, "start_dragging");
  if (!window)
    return fail(window.error());
  return {};
}

Result<bool> MemoryWindowSystem::flag(const std::string& label, WindowFlag flag) {
  // Ties each flag to its journal name and its field. at throws for a flag without a row here, so
  // a new WindowFlag needs one.
  static const std::map<WindowFlag, std::pair<const char*, bool MemoryWindow::*>> members = {
      {WindowFlag::Visible, {"is_visible", &MemoryWindow::visible}},
      {WindowFlag::Minimized, {"is_minimized", &MemoryWindow::minimized}},
      {WindowFlag::Maximized, {"is_maximized", &MemoryWindow::maximized}},
      {WindowFlag::Fullscreen, {"is_fullscreen", &MemoryWindow::fullscreen}},
      {WindowFlag::Focused, {"is_focused", &MemoryWindow::focused}},
      {WindowFlag::Decorated, {"is_decorated", &MemoryWindow::decorated}},
      {WindowFlag::Resizable, {"is_resizable", &MemoryWindow::resizable}},
      {WindowFlag::AlwaysOnTop, {"is_always_on_top", &MemoryWindow::always_on_top}},
      {WindowFlag::Closable, {"is_closable", &MemoryWindow::closable}},
      {WindowFlag::Maximizable, {"is_maximizable", &MemoryWindow::maximizable}},
      {WindowFlag::Minimizable, {"is_minimizable", &MemoryWindow::minimizable}},
  };
  const auto& [name, member] = members.at(flag);
  return read_flag(label, name, member);
}

// Stores the limit only: the present size stays, and later size changes are not held to it.
Result<void> MemoryWindowSystem::set_min_size(const std::string& label,
                                              std::optional<LogicalSize> size) {
  const std::string shown = size ? fmt::format("{}x{}", size->width, size->height) : "none";
  auto window = request(label, fmt::format("set_min_size({})", shown));
  if (!window)
    return fail(window.error());
  (*window)->min_size = size;
  return {};
}

Result<void> MemoryWindowSystem::set_size(const std::string& label, LogicalSize size) {
  auto window = request(label, fmt::format("set_size({}x{})", size.width, size.height));
  if (!window)
    return fail(window.error());
  // Uses the scale of the monitor the window is on now: 800x600 at scale 2 becomes 1600x1200. A
  // queued change keeps that result even if the window changes monitors before it is applied.
  const double scale = monitor_of(**window).value_or(Monitor{}).scale_factor;
  configure({label, std::nullopt,
             PhysicalSize{physical(size.width, scale), physical(size.height, scale)}});
  return {};
}

Result<void> MemoryWindowSystem::set_position(const std::string& label, PhysicalPosition position) {
  auto window = request(label, fmt::format("set_position({}, {})", position.x, position.y));
  if (!window)
    return fail(window.error());
  // Positions are physical already, so no scale applies.
  configure({label, position, std::nullopt});
  return {};
}

Result<PhysicalPosition> MemoryWindowSystem::outer_position(const std::string& label) {
  auto window = request(label, "outer_position");
  if (!window)
    return fail(window.error());
  return (*window)->position;
}

Result<PhysicalSize> MemoryWindowSystem::outer_size(const std::string& label) {
  auto window = request(label, "outer_size");
  if (!window)
    return fail(window.error());
  return outer_of(**window);
}

Result<PhysicalSize> MemoryWindowSystem::inner_size(const std::string& label) {
  auto window = request(label, "inner_size");
  if (!window)
    return fail(window.error());
  return (*window)->inner;
}

Result<double> MemoryWindowSystem::scale_factor(const std::string& label) {
  auto window = request(label, "scale_factor");
  if (!window)
    return fail(window.error());
  // Off every monitor the scale is 1.0.
  if (auto monitor = monitor_of(**window))
    return monitor->scale_factor;
  return 1.0;
}

Result<std::optional<Monitor>> MemoryWindowSystem::current_monitor(const std::string& label) {
  auto window = request(label, "current_monitor");
  if (!window)
    return fail(window.error());
  // An empty value inside a success means the window is on no monitor; a failure means the request
  // itself failed.
  return monitor_of(**window);
}

Result<std::optional<Monitor>> MemoryWindowSystem::primary_monitor() {
  if (auto recorded = journal->record("primary_monitor"); !recorded)
    return fail(recorded.error());
  // The first monitor in the list is the primary one, and an empty list is an answer, not an
  // error.
  if (monitors.empty())
    return std::optional<Monitor>{};
  return std::optional<Monitor>(monitors.front());
}

// Sets one field after the usual request. No event is posted and no geometry follows, so it suits
// plain attributes only; sizes and positions go through configure.
template <class T>
Result<void> MemoryWindowSystem::assign(const std::string& label, const std::string& name,
                                        T MemoryWindow::*member, T value) {
  auto window = request(label, name);
  if (!window)
    return fail(window.error());
  (**window).*member = std::move(value);
  return {};
}

Result<void> MemoryWindowSystem::create_window(const WindowConfig& config) {
  if (auto recorded = journal->record(fmt::format("create({})", config.label)); !recorded)
    return fail(recorded.error());
  // Refused here, where add would replace the window.
  if (m_windows.contains(config.label))
    return fail(fmt::format("a window with label `{}` already exists", config.label));
  MemoryWindow window;
  const Monitor primary = monitors.empty() ? Monitor{} : monitors.front();
  // Only a full pair of coordinates places the window. They are rounded but not scaled: 100.5
  // becomes 101.
  if (config.x && config.y && !config.center) {
    window.position = {static_cast<std::int32_t>(std::lround(*config.x)),
                       static_cast<std::int32_t>(std::lround(*config.y))};
  }
  // The size needs a scale first, so the position is set before it; a window placed on no monitor
  // uses the primary's scale.
  const double scale = monitor_of(window).value_or(primary).scale_factor;
  window.inner = {physical(config.width, scale), physical(config.height, scale)};
  // The exact opposite of the condition above. It comes after the size, which centring needs.
  if (!config.x || !config.y || config.center)
    window.position = centred(primary, outer_of(window));
  // Stored hidden first; a visible window is shown below, once it is in the map and can be
  // reported.
  window.visible = false;
  window.title = config.title;
  window.resizable = config.resizable;
  window.decorated = config.decorations;
  window.always_on_top = config.always_on_top;
  window.skip_taskbar = config.skip_taskbar;
  window.closable = config.closable;
  window.maximizable = config.maximizable;
  window.minimizable = config.minimizable;
  window.maximized = config.maximized;
  window.fullscreen = config.fullscreen;
  window.devtools = config.devtools.value_or(false);
  // One bound alone leaves the other open: a missing minimum counts as 0, and a missing maximum
  // below as the largest int.
  if (config.min_width || config.min_height)
    window.min_size = LogicalSize{config.min_width.value_or(0), config.min_height.value_or(0)};
  if (config.max_width || config.max_height) {
    window.max_size = LogicalSize{config.max_width.value_or(std::numeric_limits<int>::max()),
                                  config.max_height.value_or(std::numeric_limits<int>::max())};
  }
  m_windows[config.label] = std::move(window);
  if (config.visible) {
    m_windows[config.label].visible = true;
    report_geometry(config.label);
    // Reached only for a visible window, and after its geometry report, so Resized and Moved are
    // posted before Focused.
    if (config.focus && config.focusable)
      move_focus(config.label);
  }
  return {};
}

// Asks the handlers first, and succeeds even when one of them keeps the window open.
Result<void> MemoryWindowSystem::close(const std::string& label) {
  if (auto window = request(label, "close"); !window)
    return fail(window.error());
  request_close(label);
  return {};
}

Result<void> MemoryWindowSystem::destroy(const std::string& label) {
  if (auto window = request(label, "destroy"); !window)
    return fail(window.error());
  // Skips the CloseRequested step, so no handler can prevent it.
  remove(label);
  return {};
}

Result<void> MemoryWindowSystem::minimize(const std::string& label) {
  if (auto window = request(label, "minimize"); !window)
    return fail(window.error());
  user_minimizes(label);
  return {};
}

// Sets the flag only; the window's size and position stay as they are.
Result<void> MemoryWindowSystem::maximize(const std::string& label) {
  return assign(label, "maximize", &MemoryWindow::maximized, true);
}

Result<void> MemoryWindowSystem::unmaximize(const std::string& label) {
  return assign(label, "unmaximize", &MemoryWindow::maximized, false);
}

Result<void> MemoryWindowSystem::center(const std::string& label) {
  auto window = request(label, "center");
  if (!window)
    return fail(window.error());
  const MemoryWindow& found = **window;
  std::optional<Monitor> monitor = monitor_of(found);
  // A window off every monitor is centred on the first one. With no monitors at all the request
  // succeeds and does nothing.
  if (!monitor && !monitors.empty())
    monitor = monitors.front();
  if (!monitor)
    return {};
  configure({label, centred(*monitor, outer_of(found)), std::nullopt});
  return {};
}

Result<void> MemoryWindowSystem::set_title(const std::string& label, const std::string& title) {
  return assign(label, fmt::format("set_title({})", title), &MemoryWindow::title, title);
}

Result<std::string> MemoryWindowSystem::title(const std::string& label) {
  auto window = request(label, "title");
  if (!window)
    return fail(window.error());
  return (*window)->title;
}

Result<void> MemoryWindowSystem::set_resizable(const std::string& label, bool resizable) {
  return assign(label, fmt::format("set_resizable({})", resizable), &MemoryWindow::resizable,
                resizable);
}

Result<void> MemoryWindowSystem::set_always_on_top(const std::string& label, bool on_top) {
  return assign(label, fmt::format("set_always_on_top({})", on_top), &MemoryWindow::always_on_top,
                on_top);
}

Result<void> MemoryWindowSystem::set_max_size(const std::string& label,
                                              std::optional<LogicalSize> size) {
  const std::string shown = size ? fmt::format("{}x{}", size->width, size->height) : "none";
  return assign(label, fmt::format("set_max_size({})", shown), &MemoryWindow::max_size, size);
}

Result<void> MemoryWindowSystem::set_outer_bounds(const std::string& label,
                                                  PhysicalPosition position, PhysicalSize size) {
  auto window = request(label, fmt::format("set_outer_bounds({}, {}, {}x{})", position.x,
                                           position.y, size.width, size.height));
  if (!window)
    return fail(window.error());
  const PhysicalSize frame = (*window)->frame;
  // Records hold the inner size, so the frame is taken off, with at least one pixel left: for a
  // frame of 30, 600 gives 570 and 20 gives 1. The comparison keeps the unsigned difference from
  // wrapping.
  const auto less_frame = [](std::uint32_t outer, std::uint32_t extra) {
    return std::max<std::uint32_t>(1, outer > extra ? outer - extra : 0);
  };
  // Position and size travel as one change, so they are applied together and a wait for both sees
  // no half-done state.
  configure(
      {label, position,
       PhysicalSize{less_frame(size.width, frame.width), less_frame(size.height, frame.height)}});
  return {};
}

Result<PhysicalPosition> MemoryWindowSystem::inner_position(const std::string& label) {
  auto window = request(label, "inner_position");
  if (!window)
    return fail(window.error());
  const MemoryWindow& found = **window;
  // Takes the side borders as equal and the bottom one as wide as a side; the rest of the height
  // lies on top. With a 10x40 frame at 100, 100 the side is 5 and the content starts at 105, 135.
  const auto side = static_cast<std::int32_t>(found.frame.width / 2);
  return PhysicalPosition{found.position.x + side,
                          found.position.y + static_cast<std::int32_t>(found.frame.height) - side};
}

Result<std::vector<Monitor>> MemoryWindowSystem::available_monitors() {
  if (auto recorded = journal->record("available_monitors"); !recorded)
    return fail(recorded.error());
  return monitors;
}

Result<void> MemoryWindowSystem::open_devtools(const std::string& label) {
  auto window = request(label, "open_devtools");
  if (!window)
    return fail(window.error());
  // The config decides this when the window is created, and the refusal comes after the request is
  // journaled.
  if (!(*window)->devtools)
    return fail(fmt::format("developer tools are not enabled for window `{}`", label));
  (*window)->devtools_open = true;
  return {};
}

// As GTK reads them: modifiers in angle brackets, then one key name.
Result<void> MemoryWindowSystem::add_accelerator(const std::string& label,
                                                 const std::string& accelerator,
                                                 std::function<void()> action) {
  auto window = request(label, fmt::format("add_accelerator({})", accelerator));
  if (!window)
    return fail(window.error());
  std::string_view rest = accelerator;
  while (rest.starts_with('<')) {
    const auto close = rest.find('>');
    // An unclosed or empty modifier stops the loop with its bracket still in place, which the key
    // check then rejects. The names inside brackets are not checked.
    if (close == std::string_view::npos || close == 1)
      break;
    rest.remove_prefix(close + 1);
  }
  // "<Control><Shift>n" leaves "n" and "<Alt>Page_Up" leaves "Page_Up", both accepted. "Ctrl+N"
  // fails on its plus sign.
  const bool key = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  if (!key)
    return fail(fmt::format("invalid accelerator `{}`", accelerator));
  (*window)->accelerators[accelerator] = std::move(action);
  return {};
}

// Works only on the focused window and matches the accelerator's text exactly, so the same
// modifiers in another order do not match. True means the action ran.
bool MemoryWindowSystem::user_presses(const std::string& label, const std::string& accelerator) {
  auto found = m_windows.find(label);
  if (found == m_windows.end() || !found->second.focused)
    return false;
  auto action = found->second.accelerators.find(accelerator);
  if (action == found->second.accelerators.end())
    return false;
  // The action may close the window: it runs from a copy.
  std::function<void()> run = action->second;
  run();
  return true;
}

Result<ContentInset> MemoryWindowSystem::content_inset(const std::string& label) {
  auto window = request(label, "content_inset");
  if (!window)
    return fail(window.error());
  return (*window)->content_inset;
}

// Fails for a window that exists too; the two cases differ in their text.
Result<std::uintptr_t> MemoryWindowSystem::native_handle(const std::string& label) {
  auto window = request(label, "native_handle");
  if (!window)
    return fail(window.error());
  return fail(fmt::format("window `{}` is held in memory and has no toolkit window", label));
}

// No timer is started for the limit; a test ends the wait with expire_geometry_waits.
void MemoryWindowSystem::when_outer_geometry(const std::string& label, PhysicalPosition position,
                                             std::optional<PhysicalSize> size,
                                             std::chrono::milliseconds /*limit*/,
                                             std::function<void()> then) {
  Wait wait{label, position, size, std::move(then)};
  // If the geometry is already there, or the window is unknown, the callback runs before this
  // returns.
  if (reports(wait)) {
    wait.then();
    return;
  }
  m_waits.push_back(std::move(wait));
}

}  // namespace lumo::framework
