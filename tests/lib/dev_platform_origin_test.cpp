#include <gtest/gtest.h>

#include "lib/dev_platform_origin.h"

namespace lumo::app_lib {
namespace {

struct OriginCase {
  const char* value;
  bool accepted;
};

TEST(DevPlatformOrigin, OnlyALoopbackHttpOriginWithAPortIsTaken) {
  for (const auto& [value, accepted] : {
           OriginCase{"http://127.0.0.1:4180", true},
           OriginCase{"http://localhost:1", true},
           OriginCase{"http://127.0.0.1:65535", true},
           OriginCase{"http://127.0.0.1:65536", false},
           OriginCase{"http://127.0.0.1:0", false},
           OriginCase{"http://127.0.0.1:04180", false},
           OriginCase{"http://127.0.0.1:", false},
           OriginCase{"http://127.0.0.1", false},
           OriginCase{"http://127.0.0.1:4180/", false},
           OriginCase{"http://127.0.0.1:4180/graphql", false},
           OriginCase{"http://127.0.0.1:4180@evil.example", false},
           OriginCase{"http://127.0.0.1.evil.example:4180", false},
           OriginCase{"https://127.0.0.1:4180", false},
           OriginCase{"http://platform.example:4180", false},
           OriginCase{"http://127.0.0.1:4180'", false},
           OriginCase{"", false},
       }) {
    const auto origin = read_dev_platform_origin(value);
    EXPECT_EQ(origin.has_value(), accepted) << value;
    if (origin)
      EXPECT_EQ(*origin, value);
    else
      EXPECT_NE(origin.error().find(value), std::string::npos) << origin.error();
  }
}

TEST(DevPlatformOrigin, APluginWithABadValueStopsStartUpAndInjectsNothing) {
  const auto unset = dev_platform_origin_plugin(nullptr);
  EXPECT_TRUE(unset->init_script().empty());
  EXPECT_TRUE(unset->setup(framework::AppHandle{}));

  const auto good = dev_platform_origin_plugin("http://127.0.0.1:41999");
  EXPECT_TRUE(good->setup(framework::AppHandle{}));
  EXPECT_NE(good->init_script().find("'http://127.0.0.1:41999'"), std::string::npos);
  EXPECT_NE(good->init_script().find("__LUMO_DEV_PLATFORM_ORIGIN__"), std::string::npos);

  const auto bad = dev_platform_origin_plugin("http://evil.example:80");
  const auto refused = bad->setup(framework::AppHandle{});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("LUMO_DEV_PLATFORM_ORIGIN"), std::string::npos);
  EXPECT_TRUE(bad->init_script().empty());
}

}  // namespace
}  // namespace lumo::app_lib
