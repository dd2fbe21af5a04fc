#include <gtest/gtest.h>

#include "gtk/window_ops.h"

namespace lumo::framework::gtk {
namespace {

TEST(ContentInset, DistancesOfTheWebViewInsideItsContentArea) {
  struct Row {
    int width, height;
    GdkRectangle view;
    ContentInset expected;
  };
  const Row rows[] = {
      // The web view fills the content area (server-side title bar, or a header bar above it).
      {1200, 800, {0, 0, 1200, 800}, {0, 0, 0, 0}},
      {1200, 800, {4, 30, 1190, 760}, {30, 6, 10, 4}},
      // Reaching beyond the area is no negative distance.
      {1200, 800, {-10, -10, 1300, 900}, {0, 0, 0, 0}},
      {0, 0, {0, 0, 1, 1}, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(content_inset_of(row.width, row.height, row.view), row.expected)
        << row.view.x << "," << row.view.y;
  }
}

}  // namespace
}  // namespace lumo::framework::gtk
