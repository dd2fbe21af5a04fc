#include "lumo/framework/memory_window_system.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/main_thread.h"

namespace lumo::framework {
namespace {

bool holds(const Monitor& monitor, PhysicalPosition point) {
  return point.x >= monitor.position.x && point.y >= monitor.position.y &&
         point.x < monitor.position.x + static_cast<std::int64_t>(monitor.size.width) &&
         point.y < monitor.position.y + static_cast<std::int64_t>(monitor.size.height);
}

std::uint32_t physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::max(0.0, std::round(logical * scale)));
}

}  // namespace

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
  m_windows[label] = MemoryWindow{};
  m_reported.erase(label);
  m_arranged.insert(label);
  return m_windows[label];
}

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

void MemoryWindowSystem::deliver(const std::string& label, WindowEvent event) {
  if (events)
    events(label, event);
}

void MemoryWindowSystem::post(const std::string& label, WindowEvent event) {
  if (!events)
    return;
  runtime::post_to_main([sink = events, label, event = std::move(event)] { sink(label, event); });
}

void MemoryWindowSystem::report_geometry(const std::string& label) {
  auto found = m_windows.find(label);
  if (found == m_windows.end() || !found->second.visible)
    return;
  const MemoryWindow& window = found->second;
  const double scale = monitor_of(window).value_or(Monitor{}).scale_factor;
  auto reported = m_reported.find(label);
  const bool first = reported == m_reported.end();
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
  if (!first && scale != last.scale) {
    WindowEvent event;
    event.kind = WindowEventKind::ScaleFactorChanged;
    event.scale_factor = scale;
    post(label, std::move(event));
  }
  last = Reported{window.position, window.inner, scale};
}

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
  event.close_prevented = std::make_shared<std::atomic<bool>>(false);
  deliver(label, event);
  if (!event.close_prevented->load())
    remove(label);
}

void MemoryWindowSystem::user_moves(const std::string& label, PhysicalPosition position) {
  if (!m_windows.contains(label))
    return;
  take_arranged(label);
  apply({label, position, std::nullopt});
  end_satisfied_waits();
}

void MemoryWindowSystem::user_resizes(const std::string& label, PhysicalSize inner) {
  if (!m_windows.contains(label))
    return;
  take_arranged(label);
  apply({label, std::nullopt, inner});
  end_satisfied_waits();
}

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
  if (found->second.focused)
    move_focus(std::nullopt);
}

void MemoryWindowSystem::user_closes(const std::string& label) {
  if (m_windows.contains(label))
    request_close(label);
}

MemoryWindow& MemoryWindowSystem::window(const std::string& label) {
  return m_windows.at(label);
}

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
  for (const Pending& pending : std::exchange(m_pending, {}))
    apply(pending);
  end_satisfied_waits();
}

void MemoryWindowSystem::expire_geometry_waits() {
  for (Wait& wait : std::exchange(m_waits, {}))
    wait.then();
}

bool MemoryWindowSystem::reports(const Wait& wait) const {
  auto found = m_windows.find(wait.label);
  if (found == m_windows.end())
    return true;
  const MemoryWindow& window = found->second;
  const PhysicalSize outer{window.inner.width + window.frame.width,
                           window.inner.height + window.frame.height};
  return window.position == wait.position && (!wait.size || outer == *wait.size);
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

Result<bool> MemoryWindowSystem::flag(const std::string& label, const std::string& name,
                                      bool MemoryWindow::*member) {
  auto window = request(label, name);
  if (!window)
    return fail(window.error());
  return (**window).*member;
}

// A size or position request: carried out at once, or queued until the configure arrives.
void MemoryWindowSystem::configure(Pending pending) {
  if (late_configures) {
    m_pending.push_back(std::move(pending));
    return;
  }
  apply(pending);
  end_satisfied_waits();
}

Result<MemoryWindow*> MemoryWindowSystem::request(const std::string& label,
                                                  const std::string& name) {
  if (auto recorded = journal->record(label + "." + name); !recorded)
    return fail(recorded.error());
  take_arranged(label);
  auto found = m_windows.find(label);
  if (found == m_windows.end())
    return fail(fmt::format("window `{}` not found", label));
  return &found->second;
}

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
  report_geometry(label);
  return {};
}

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
  if (!target.visible || target.focus_on_attempt == 0 ||
      target.focus_requests < target.focus_on_attempt) {
    return {};
  }
  move_focus(label);
  return {};
}

Result<void> MemoryWindowSystem::set_skip_taskbar(const std::string& label, bool skip) {
  auto window = request(label, fmt::format("set_skip_taskbar({})", skip));
  if (!window)
    return fail(window.error());
  (*window)->skip_taskbar = skip;
  return {};
}

Result<bool> MemoryWindowSystem::is_skip_taskbar(const std::string& label) {
  return flag(label, "is_skip_taskbar", &MemoryWindow::skip_taskbar);
}

Result<void> MemoryWindowSystem::start_dragging(const std::string& label) {
  auto window = request(label, "start_dragging");
  if (!window)
    return fail(window.error());
  return {};
}

Result<bool> MemoryWindowSystem::is_visible(const std::string& label) {
  return flag(label, "is_visible", &MemoryWindow::visible);
}

Result<bool> MemoryWindowSystem::is_minimized(const std::string& label) {
  return flag(label, "is_minimized", &MemoryWindow::minimized);
}

Result<bool> MemoryWindowSystem::is_maximized(const std::string& label) {
  return flag(label, "is_maximized", &MemoryWindow::maximized);
}

Result<bool> MemoryWindowSystem::is_fullscreen(const std::string& label) {
  return flag(label, "is_fullscreen", &MemoryWindow::fullscreen);
}

Result<bool> MemoryWindowSystem::is_focused(const std::string& label) {
  return flag(label, "is_focused", &MemoryWindow::focused);
}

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
  const double scale = monitor_of(**window).value_or(Monitor{}).scale_factor;
  configure({label, std::nullopt,
             PhysicalSize{physical(size.width, scale), physical(size.height, scale)}});
  return {};
}

Result<void> MemoryWindowSystem::set_position(const std::string& label, PhysicalPosition position) {
  auto window = request(label, fmt::format("set_position({}, {})", position.x, position.y));
  if (!window)
    return fail(window.error());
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
  const MemoryWindow& found = **window;
  return PhysicalSize{found.inner.width + found.frame.width,
                      found.inner.height + found.frame.height};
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
  if (auto monitor = monitor_of(**window))
    return monitor->scale_factor;
  return 1.0;
}

Result<std::optional<Monitor>> MemoryWindowSystem::current_monitor(const std::string& label) {
  auto window = request(label, "current_monitor");
  if (!window)
    return fail(window.error());
  return monitor_of(**window);
}

Result<std::optional<Monitor>> MemoryWindowSystem::primary_monitor() {
  if (auto recorded = journal->record("primary_monitor"); !recorded)
    return fail(recorded.error());
  if (monitors.empty())
    return std::optional<Monitor>{};
  return std::optional<Monitor>(monitors.front());
}

void MemoryWindowSystem::when_outer_geometry(const std::string& label, PhysicalPosition position,
                                             std::optional<PhysicalSize> size,
                                             std::chrono::milliseconds /*limit*/,
                                             std::function<void()> then) {
  Wait wait{label, position, size, std::move(then)};
  if (reports(wait)) {
    wait.then();
    return;
  }
  m_waits.push_back(std::move(wait));
}

}  // namespace lumo::framework
