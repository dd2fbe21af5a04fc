/*
 * Keeps callbacks in core.geometry_waits until a window reports an awaited geometry or a time
 * limit passes. Both the configure path and the timer end in finish, which erases the wait before
 * calling it, so whichever comes second finds nothing.
 */
#include "gtk/geometry_waits.h"

#include <glib.h>

#include <utility>
#include <vector>

#include "gtk/window_ops.h"

namespace lumo::framework::gtk {
namespace {

// Names the wait by id, not by pointer: the timer is not cancelled when the wait ends early and
// may fire after it.
struct WaitTimer {
  std::weak_ptr<AppCore> core;
  std::uint64_t id = 0;
};

// Whether the window reports the awaited geometry; a window that is gone ends the wait too.
bool satisfied(AppCore& core, const GeometryWait& wait) {
  auto position = window_outer_position(core, wait.label);
  auto size = window_outer_size(core, wait.label);
  if (!position || !size)
    return true;
  return *position == wait.position && (!wait.size || *size == *wait.size);
}

// Takes the wait out first: `then` may start another one.
void finish(AppCore& core, std::uint64_t id) {
  auto found = core.geometry_waits.find(id);
  if (found == core.geometry_waits.end())
    return;
  std::function<void()> then = std::move(found->second.then);
  core.geometry_waits.erase(found);
  then();
}

gboolean on_limit(gpointer data) {
  const auto* timer = static_cast<WaitTimer*>(data);
  if (auto core = timer->core.lock())
    finish(*core, timer->id);
  return G_SOURCE_REMOVE;
}

void delete_timer(gpointer data) {
  delete static_cast<WaitTimer*>(data);
}

}  // namespace

void when_outer_geometry(AppCore& core, const std::string& label, PhysicalPosition position,
                         std::optional<PhysicalSize> size, std::chrono::milliseconds limit,
                         std::function<void()> then) {
  GeometryWait wait{label, position, size, std::move(then)};
  if (satisfied(core, wait)) {
    wait.then();
    return;
  }
  const std::uint64_t id = core.next_geometry_wait++;
  core.geometry_waits.emplace(id, std::move(wait));
  // A negative limit counts as 0; cast directly, -1 would become 4294967295 ms, about 49 days.
  g_timeout_add_full(G_PRIORITY_DEFAULT,
                     static_cast<guint>(std::max<std::int64_t>(0, limit.count())), on_limit,
                     new WaitTimer{core.weak_from_this(), id}, delete_timer);
}

void check_geometry_waits(AppCore& core, const std::string& label) {
  // Collects the ids first: a callback may start or end waits, which would disturb the loop over
  // the map.
  std::vector<std::uint64_t> done;
  for (const auto& [id, wait] : core.geometry_waits) {
    if (wait.label == label && satisfied(core, wait))
      done.push_back(id);
  }
  for (std::uint64_t id : done)
    finish(core, id);
}

}  // namespace lumo::framework::gtk
