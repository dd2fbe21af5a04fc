/*
 * Checks the window arithmetic and small decision rules as functions of plain values, without
 * opening a window. Most tests are tables that put ordinary input next to the edges: NaN,
 * infinities, negative numbers and values beyond the integer range. The expected results show
 * which input is clamped, which falls back to a default and which passes unchanged.
 */
#include "native/window/window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumo::native::window {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(WidgetVisibilityRule, AllSixteenCombinations) {
  struct Row {
    bool manually_hidden, session_enabled, main_visible, main_minimized;
    WidgetVisibilityAction expected;
  };
  using enum WidgetVisibilityAction;
  // `Show` needs an enabled session, no manual hiding and a main window that is away. A main
  // window that is visible but minimized counts as away, hence the `Show` for false, true, true,
  // true.
  const Row rows[] = {
      {false, false, false, false, Hide}, {false, false, false, true, Hide},
      {false, false, true, false, Hide},  {false, false, true, true, Hide},
      {false, true, false, false, Show},  {false, true, false, true, Show},
      {false, true, true, false, Hide},   {false, true, true, true, Show},
      {true, false, false, false, Hide},  {true, false, false, true, Hide},
      {true, false, true, false, Hide},   {true, false, true, true, Hide},
      {true, true, false, false, Hide},   {true, true, false, true, Hide},
      {true, true, true, false, Hide},    {true, true, true, true, Hide},
  };
  for (const Row& row : rows) {
    // On failure the four flags are printed as digits in the order of the arguments, such as 0111.
    EXPECT_EQ(widget_visibility_action(row.manually_hidden, row.session_enabled, row.main_visible,
                                       row.main_minimized),
              row.expected)
        << row.manually_hidden << row.session_enabled << row.main_visible << row.main_minimized;
  }
  EXPECT_EQ(to_text(Show), "Show");
  EXPECT_EQ(to_text(Hide), "Hide");
}

TEST(BadgeLabel, FollowsTheCount) {
  // Zero gives no label at all instead of "0", and the cap starts at 100.
  const std::pair<std::uint32_t, std::optional<std::string>> rows[] = {
      {0, std::nullopt}, {1, "1"}, {99, "99"}, {100, "99+"}, {4294967295u, "99+"}};
  for (const auto& [count, expected] : rows)
    EXPECT_EQ(badge_label(count), expected) << count;
}

TEST(PositionConversion, RoundsHalfAwayAndSaturates) {
  // Halves round away from zero, so -20.5 gives -21. Values outside the int32 range stop at its
  // nearest end, and NaN becomes 0. 2147483647.4 rounds down to the largest value and must not
  // overflow.
  const std::pair<double, std::int32_t> rows[] = {{100.5, 101},
                                                  {-20.5, -21},
                                                  {2.5, 3},
                                                  {-2.5, -3},
                                                  {0.4, 0},
                                                  {-0.4, 0},
                                                  {3e9, 2147483647},
                                                  {-3e9, -2147483648},
                                                  {kNaN, 0},
                                                  {kInf, 2147483647},
                                                  {-kInf, -2147483648},
                                                  {2147483647.4, 2147483647}};
  for (const auto& [value, expected] : rows) {
    EXPECT_EQ(to_position_coordinate(value), expected) << value;
  }
  // The plain sum would be 2147483700, which is 53 above the int32 maximum.
  EXPECT_EQ(saturating_add(2147483600, 100), 2147483647);
  EXPECT_EQ(saturating_add(-2147483600, -100), -2147483648);
  EXPECT_EQ(saturating_add(10, -25), -15);
}

TEST(UnsignedLength, RoundsAndClamps) {
  // Negative lengths and NaN become 0, and 5e9 stops at the u32 maximum.
  const std::pair<double, std::uint32_t> rows[] = {
      {1279.5, 1280}, {-3, 0}, {kNaN, 0}, {5e9, 4294967295u}, {0.49, 0}};
  for (const auto& [value, expected] : rows)
    EXPECT_EQ(to_unsigned_length(value), expected) << value;
}

TEST(MinSizeFloor, FloorsNaNAndClampsToGtkRange) {
  struct Row {
    double width, height;
    LogicalSize expected;
  };
  // The floor is 892x800 and each axis is treated alone: in the last row the width is raised to
  // 892 while the height keeps its fraction, 801.5. NaN takes the floor, and the upper end is the
  // int32 maximum.
  const Row rows[] = {
      {600, 500, {892, 800}},       {1200, 900, {1200, 900}},
      {kNaN, kNaN, {892, 800}},     {1e12, kInf, {2147483647, 2147483647}},
      {-kInf, 801.5, {892, 801.5}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(floored_min_size(row.width, row.height), row.expected) << row.width;
  }
}

TEST(NextLogicalLength, TargetMinimumAndCurrent) {
  struct Row {
    double target, min, current, expected;
  };
  // A target of zero or less keeps the current length, even one below the minimum, as 700 against
  // 892 shows. A positive target is raised to the minimum, so 500 gives 892. A NaN target gives
  // the minimum, not the current length.
  const Row rows[] = {
      {0, 892, 1000, 1000},   {900, 800, 850, 900}, {500, 892, 1000, 892},
      {kNaN, 892, 1000, 892}, {-5, 892, 700, 700},  {1e15, 892, 1000, 2147483647},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(next_logical_length(row.target, row.min, row.current), row.expected) << row.target;
  }
}

TEST(ResolveRestoreLogicalSize, Cases) {
  struct Row {
    std::optional<LogicalSize> work_area;
    double width, height;
    LogicalSize expected;
  };
  const LogicalSize min{892, 800};
  // A size below the minimum on either axis is replaced whole by 1280x800, then cut to the work
  // area, then raised to the minimum again. With an area of 1200x700, 1000x900 is cut to 1000x700
  // and ends as 1000x800, so the minimum wins over the area. A NaN area has no effect.
  const Row rows[] = {
      {std::nullopt, 1000, 900, {1000, 900}},
      {std::nullopt, 1000, 700, {1280, 800}},
      {std::nullopt, 850, 900, {1280, 800}},
      {LogicalSize{1200, 700}, 1000, 900, {1000, 800}},
      {LogicalSize{1000, 1000}, 850, 900, {1000, 800}},
      {LogicalSize{600, 500}, 2000, 2000, {892, 800}},
      {LogicalSize{kNaN, kNaN}, 1000, 900, {1000, 900}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(resolve_restore_logical_size(row.work_area, row.width, row.height, min), row.expected)
        << row.width << "x" << row.height;
  }
}

TEST(FitBoundsToWorkArea, Cases) {
  struct Row {
    std::int32_t x, y;
    std::uint32_t width, height;
    WorkArea area;
    FittedBounds expected;
  };
  // The area starts 25 below the top of the screen, so its bottom edge is at 25 + 875 = 900.
  const WorkArea mac{{0, 25}, {1440, 875}};
  // The size is cut to the area first, then the position is moved so that the window lies inside.
  // In the first row x becomes 1440 - 800 = 640 and y becomes 900 - 600 = 300. In the last row the
  // right edge of the area lies beyond int32, so the sum needs a wider type.
  const Row rows[] = {
      {1000, 500, 800, 600, mac, {640, 300, 800, 600}},
      {-50, 10, 2000, 1000, mac, {0, 25, 1440, 875}},
      {100, 100, 800, 600, mac, {100, 100, 800, 600}},
      {-900, 300, 1800, 700, {{0, 0}, {1920, 1050}}, {0, 300, 1800, 700}},
      {5000, 5000, 100, 100, {{-1440, 0}, {1440, 900}}, {-100, 800, 100, 100}},
      {0, 0, 10, 10, {{2147483000, 0}, {4294967295u, 100}}, {2147483000, 0, 10, 10}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fit_bounds_to_work_area(row.x, row.y, row.width, row.height, row.area), row.expected)
        << row.x << "," << row.y;
  }
}

// In the second case the width has no frame, as 120 exceeds 100, and 0 is raised to 1. The height
// has a frame of 10, which is more than the 5 available, so it also ends at 1.
TEST(InnerSizeForOuter, SubtractsTheFrame) {
  // An outer height of 1000 with an inner height of 972, fitted to 900 high: inner 872.
  EXPECT_EQ(inner_size_for_outer({1440, 900}, {1440, 1000}, {1440, 972}),
            (PhysicalSize{1440, 872}));
  // Inner larger than outer counts as no frame; never below 1.
  EXPECT_EQ(inner_size_for_outer({0, 5}, {100, 100}, {120, 90}), (PhysicalSize{1, 1}));
}

// The raw text is compared because a JSON object with sorted keys would put "bottom" first. The
// values are doubles, so whole numbers are printed with ".0".
TEST(ContentLayoutInset, AnswerKeepsTheKeyOrder) {
  EXPECT_EQ(to_json(ContentLayoutInset{28, 0, 0, 1.5}).dump(),
            R"({"top":28.0,"right":0.0,"bottom":0.0,"left":1.5})");
}

}  // namespace
}  // namespace lumo::native::window
