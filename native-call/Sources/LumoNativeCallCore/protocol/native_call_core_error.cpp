/*
 * Turns a failure's kind and detail into its message, adding a prefix only for unknownMethod.
 */
#include "protocol/native_call_core_error.h"

namespace lumo::call_core::protocol {

std::string NativeCallCoreError::text() const {
  switch (kind) {
    case Kind::invalidParams:
      return detail;
    case Kind::unknownMethod:
      return "unknown native call method: " + detail;
  }
  return detail;
}

}  // namespace lumo::call_core::protocol
