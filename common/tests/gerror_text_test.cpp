/*
 * Checks that a GError yields its message, and that a null error or a null message yields a fixed
 * fallback.
 */
#include "lumo/gerror_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

TEST(GErrorTextTest, IsTheErrorsMessage) {
  GError* error =
      g_error_new_literal(g_quark_from_static_string("lumo-test"), 1, "the bus went away");
  EXPECT_EQ(gerror_text(error), "the bus went away");
  g_error_free(error);
}

TEST(GErrorTextTest, NoErrorOrNoMessageIsUnknown) {
  EXPECT_EQ(gerror_text(nullptr), "unknown error");
  // Lives on the stack, so it must not go to g_error_free.
  GError without_message{g_quark_from_static_string("lumo-test"), 1, nullptr};
  EXPECT_EQ(gerror_text(&without_message), "unknown error");
}

}  // namespace
}  // namespace lumo
