// Helpers of the display tests: turning the GTK main loop while waiting.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <thread>

namespace lumo::screenshot::testing_support {

// Runs the main loop until `done` holds (at most `limit`).
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    while (gtk_events_pending() != 0)
      gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace lumo::screenshot::testing_support
