// What the request channel needs of the windowing framework: the native window behind a label.
//
// The channel itself knows no framework; the application fills this port with its GTK windows
// (framework_core_window_port.h), the tests with windows of their own.
#pragma once

#include <cstdint>
#include <string>

#include "lumo/result.h"

namespace lumo::native::call_core {

struct WindowLookupError {
  // No web-view window has the label (otherwise the window has no usable native handle).
  bool not_found = false;
  // The framework's description when the window exists but has no usable native handle.
  std::string description;
};

class CoreWindowPort {
 public:
  virtual ~CoreWindowPort() = default;

  // The address of the GtkWindow of the web-view window with this label. The address is valid
  // in this process only, and only while the framework keeps that window.
  virtual Result<std::uintptr_t, WindowLookupError> native_window(const std::string& label) = 0;
};

}  // namespace lumo::native::call_core
