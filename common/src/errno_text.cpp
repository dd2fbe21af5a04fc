/*
 * Turns an errno code into message text through the standard generic category.
 */
#include "lumo/errno_text.h"

#include <system_error>

namespace lumo {

std::string errno_text(int code) {
  return std::generic_category().message(code);
}

}  // namespace lumo
