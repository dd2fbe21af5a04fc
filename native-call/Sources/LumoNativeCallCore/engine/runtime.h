// NativeCallCoreRuntime: the process-wide holder of the one engine.
#pragma once

#include "engine/engine.h"

namespace lumo::call_core::engine {

class NativeCallCoreRuntime {
 public:
  // Created once, on first use (on the main thread), and never released.
  static NativeCallCoreEngine& shared();
};

}  // namespace lumo::call_core::engine
