/*
 * Checks how read_size and read_position turn a command's `value` argument into a size or
 * position, and how the result converts between logical and physical units at a given scale. Each
 * JSON value is wrapped in a request first, as the readers take the whole request.
 */
#include <gtest/gtest.h>

#include "lumo/framework/command_args.h"
#include "plugins/geometry_args.h"

namespace lumo::framework::plugins {
namespace {

InvokeRequest with_value(Json value) {
  InvokeRequest request;
  // This name appears in the error text that the rejection test expects.
  request.command = "set_size";
  request.payload = {{"value", std::move(value)}};
  return request;
}

TEST(GeometryArgs, SizesAndPositionsByKind) {
  auto logical = read_size(with_value({{"width", 800}, {"height", 600}}), "value");
  ASSERT_TRUE(logical) << logical.error();
  // Without a `type` the size counts as logical, so scale 2 leaves 800 by 600 unchanged.
  EXPECT_EQ(to_logical(*logical, 2.0), (LogicalSize{800, 600}));
  auto physical =
      read_size(with_value({{"type", "Physical"}, {"width", 800}, {"height", 600}}), "value");
  ASSERT_TRUE(physical);
  EXPECT_EQ(to_logical(*physical, 2.0), (LogicalSize{400, 300}));

  auto position = read_position(with_value({{"type", "Logical"}, {"x", 10.4}, {"y", -5}}), "value");
  ASSERT_TRUE(position);
  // 10.4 * 2 = 20.8 is rounded to 21; cutting off the fraction would give 20.
  EXPECT_EQ(to_physical(*position, 2.0), (PhysicalPosition{21, -10}));
  auto physical_position =
      read_position(with_value({{"type", "Physical"}, {"x", 30}, {"y", 40}}), "value");
  ASSERT_TRUE(physical_position);
  EXPECT_EQ(to_physical(*physical_position, 2.0), (PhysicalPosition{30, 40}));
  EXPECT_EQ(to_logical(*physical_position, 2.0), (LogicalPosition{15, 20}));
}

TEST(GeometryArgs, RejectsBadValues) {
  // In order: not an object, no height, text for a number, a negative width, an unknown type.
  const std::vector<Json> sizes = {
      5,
      {{"width", 1}},
      {{"width", "1"}, {"height", 1}},
      {{"width", -1}, {"height", 1}},
      {{"type", "Weird"}, {"width", 1}, {"height", 1}},
  };
  for (const auto& value : sizes) {
    auto size = read_size(with_value(value), "value");
    ASSERT_FALSE(size) << value.dump();
    EXPECT_TRUE(size.error().starts_with("invalid args `value` for command `set_size`: "))
        << size.error();
  }
}

}  // namespace
}  // namespace lumo::framework::plugins
