/*
 * Pins the exact text of the window log lines and of the values inside them. The first tests cover
 * single numbers and optional values, and the later ones cover whole lines put together from a
 * snapshot or a state record. A value that is not known is printed as "unavailable", so its key
 * stays in the line.
 */
#include "native/window/window_diagnostics.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumo::native::window {
namespace {

TEST(FormatFloat, ShortestPlainDecimal) {
  // Numbers are written with the fewest digits that identify the double and without an exponent:
  // 1.25e-7 becomes 0.000000125. Whole numbers get no ".0".
  const std::pair<double, std::string> rows[] = {
      {892, "892"},
      {2, "2"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-20.5, "-20.5"},
      {1e21, "1000000000000000000000"},
      {1.25e-7, "0.000000125"},
      {2.220446049250313e-16, "0.0000000000000002220446049250313"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {0, "0"},
  };
  for (const auto& [value, expected] : rows)
    EXPECT_EQ(format_float(value), expected);
}

TEST(FormatOptional, PresentAndAbsent) {
  EXPECT_EQ(format_optional_size(PhysicalSize{1440, 900}), "1440x900");
  EXPECT_EQ(format_optional_size(std::nullopt), "unavailable");
  EXPECT_EQ(format_optional_position(PhysicalPosition{-1440, 25}), "(-1440, 25)");
  EXPECT_EQ(format_optional_position(std::nullopt), "unavailable");
  EXPECT_EQ(format_optional_bool(true), "true");
  EXPECT_EQ(format_optional_bool(false), "false");
  // An unknown flag has its own text, so it cannot be mistaken for false.
  EXPECT_EQ(format_optional_bool(std::nullopt), "unavailable");
  EXPECT_EQ(format_optional_scale_factor(2.0), "2");
  EXPECT_EQ(format_optional_scale_factor(std::nullopt), "unavailable");
}

TEST(WindowDiagnosticsLine, TheExampleLine) {
  // The order is inner size, outer size, scale factor. At scale 2 the inner size 1784x1544 is
  // 892x772 in logical units, so the height is below the target of 800.
  const WindowSizeSnapshot snapshot{PhysicalSize{1784, 1544}, PhysicalSize{1784, 1600}, 2.0};
  EXPECT_EQ(format_window_diagnostics_log("before_set_min_size", "main", 892, 800, snapshot),
            "[window-min-size] phase=before_set_min_size label=main target_min_width=892 "
            "target_min_height=800 inner_size=1784x1544 outer_size=1784x1600 scale_factor=2");
  // The missing outer size and scale factor, the huge width and the NaN height must not disturb
  // the rest of the line.
  const WindowSizeSnapshot no_scale{PhysicalSize{10, 20}, std::nullopt, std::nullopt};
  EXPECT_EQ(format_window_diagnostics_log("p", "widget", 1e21,
                                          std::numeric_limits<double>::quiet_NaN(), no_scale),
            "[window-min-size] phase=p label=widget target_min_width=1000000000000000000000 "
            "target_min_height=NaN inner_size=10x20 outer_size=unavailable "
            "scale_factor=unavailable");
}

TEST(WindowStateLine, NegativePositionAndNoMonitor) {
  // The work area is left unset on purpose, and both of its keys still appear in the expected
  // line.
  WindowStateRecord record;
  record.is_fullscreen = false;
  record.is_maximized = false;
  record.is_minimized = std::nullopt;
  record.is_visible = true;
  // A negative x is a valid position, as on a monitor left of the primary one. The printed pair
  // contains a space, so the line cannot be split on spaces alone.
  record.outer_position = PhysicalPosition{-1440, 25};
  record.snapshot = {PhysicalSize{800, 572}, PhysicalSize{800, 600}, 1.5};
  EXPECT_EQ(format_window_state_log("main_window_event_moved", "main", record),
            "[window-state] phase=main_window_event_moved label=main is_fullscreen=false "
            "is_maximized=false is_minimized=unavailable is_visible=true "
            "outer_position=(-1440, 25) inner_size=800x572 outer_size=800x600 scale_factor=1.5 "
            "work_area_position=unavailable work_area_size=unavailable");
}

}  // namespace
}  // namespace lumo::native::window
