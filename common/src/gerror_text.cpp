/*
 * Copies a GError's message, or gives fixed text when there is none.
 */
#include "lumo/gerror_text.h"

namespace lumo {

std::string gerror_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace lumo
