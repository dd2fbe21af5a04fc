// Window and run events as the application's handlers receive them (on the main thread).
#pragma once

#include <atomic>
#include <memory>

#include "lumo/framework/app_handle.h"

namespace lumo::framework {

enum class WindowEventKind {
  Resized,
  Moved,
  CloseRequested,
  Destroyed,
  Focused,
  ScaleFactorChanged
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Resized;
  PhysicalSize size;          // Resized: the new inner size
  PhysicalPosition position;  // Moved: the new outer position
  bool focused = false;       // Focused: gained (true) or lost (false)
  double scale_factor = 1.0;  // ScaleFactorChanged: the new factor

  // CloseRequested: keeps the window open. Any handler may call it.
  void prevent_close() const {
    if (close_prevented)
      close_prevented->store(true);
  }
  std::shared_ptr<std::atomic<bool>> close_prevented;
};

enum class RunEventKind {
  Ready,          // windows created, setup hook done
  Reopen,         // the application was activated again (second activation without arguments)
  ExitRequested,  // the last window went away or exit was asked for; preventable
  Exit,           // the loop has ended
};

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  bool has_visible_windows = false;  // Reopen
  int exit_code = 0;                 // ExitRequested, Exit

  void prevent_exit() const {
    if (exit_prevented)
      exit_prevented->store(true);
  }
  std::shared_ptr<std::atomic<bool>> exit_prevented;
};

}  // namespace lumo::framework
