// What the window code remembers between operations, for one running application: the widget
// session switch, the last unread count, the main window's active minimum, the last widget move
// and where "main" stood when it was hidden. The application keeps one of these (managed through
// its handle); each in-memory window system in the tests builds its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "lumo/framework/app_handle.h"

namespace lumo::native::window {

using framework::LogicalSize;
using framework::PhysicalPosition;

// Lowest active minimum of the main window, and the minimum when none can be read (logical).
inline constexpr double kMinWidthFloor = 892;
inline constexpr double kMinHeightFloor = 800;

// Where the last move of the widget was asked for, and where the window stood when it was asked.
// A move that follows before the window manager has reported the first one starts from the
// requested position, so a fast drag loses no distance.
struct WidgetRequestedPosition {
  PhysicalPosition requested;
  PhysicalPosition reported_before;
};

class WindowState {
 public:
  // On while a user is signed in (set by the front end); the widget never shows while off.
  std::atomic<bool> widget_session_enabled{false};

  [[nodiscard]] std::uint32_t last_unread_count() const {
    std::lock_guard lock(m_mutex);
    return m_last_unread_count;
  }
  void set_last_unread_count(std::uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_last_unread_count = count;
  }

  [[nodiscard]] LogicalSize main_min_size() const {
    std::lock_guard lock(m_mutex);
    return m_main_min_size;
  }
  void set_main_min_size(LogicalSize size) {
    std::lock_guard lock(m_mutex);
    m_main_min_size = size;
  }

  [[nodiscard]] std::optional<WidgetRequestedPosition> last_widget_request() const {
    std::lock_guard lock(m_mutex);
    return m_last_widget_request;
  }
  void set_last_widget_request(std::optional<WidgetRequestedPosition> request) {
    std::lock_guard lock(m_mutex);
    m_last_widget_request = request;
  }

  // The outer position "main" had when it was last hidden to the widget; taken by the next show.
  [[nodiscard]] std::optional<PhysicalPosition> take_main_hidden_position() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_main_hidden_position, std::nullopt);
  }
  void set_main_hidden_position(PhysicalPosition position) {
    std::lock_guard lock(m_mutex);
    m_main_hidden_position = position;
  }

 private:
  mutable std::mutex m_mutex;
  std::uint32_t m_last_unread_count = 0;
  LogicalSize m_main_min_size{kMinWidthFloor, kMinHeightFloor};
  std::optional<WidgetRequestedPosition> m_last_widget_request;
  std::optional<PhysicalPosition> m_main_hidden_position;
};

}  // namespace lumo::native::window
