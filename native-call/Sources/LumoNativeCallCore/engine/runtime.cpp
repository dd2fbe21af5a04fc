/*
 * Builds the engine behind a once flag and never deletes it, so returned references stay valid
 * until the process ends.
 */
#include "engine/runtime.h"

#include <mutex>

namespace lumo::call_core::engine {

NativeCallCoreEngine& NativeCallCoreRuntime::shared() {
  static std::once_flag once;
  static NativeCallCoreEngine* engine = nullptr;
  std::call_once(once, [] { engine = new NativeCallCoreEngine(); });
  return *engine;
}

}  // namespace lumo::call_core::engine
