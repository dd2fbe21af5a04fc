// The three exported functions of libLumoNativeCallCore. No exception leaves them.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "capi/command_execution.h"
#include "lumo/native_call_core.h"

namespace {

char* copy_text(const std::string& text) {
  return strdup(text.c_str());
}

}  // namespace

extern "C" {

LUMO_NATIVE_CALL_CORE_EXPORT char* lumo_native_call_core_version(void) {
  return strdup("LumoNativeCallCore/1");
}

LUMO_NATIVE_CALL_CORE_EXPORT char* lumo_native_call_core_execute(const char* command_json) {
  try {
    return copy_text(lumo::call_core::capi::lumoNativeCallCoreExecute(command_json));
  } catch (...) {
    // Out of memory on the way back: the caller treats NULL as a failure.
    return nullptr;
  }
}

LUMO_NATIVE_CALL_CORE_EXPORT void lumo_native_call_core_free_string(char* text) {
  std::free(text);
}

}  // extern "C"
