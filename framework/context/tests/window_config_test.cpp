// The JSON form of a configured window.
#include <gtest/gtest.h>

#include "lumo/framework/context.h"

namespace lumo::framework {
namespace {

TEST(WindowConfigJson, DefaultsAndRoundTrip) {
  auto plain = window_config_from_json(lumo::Json{{"label", "w"}});
  ASSERT_TRUE(plain) << plain.error();
  // With only the label given, each other field must come out equal to the struct's own default.
  EXPECT_EQ(*plain, WindowConfig{.label = "w"});

  WindowConfig full{
      .label = "widget", .url = "float.html", .title = "T", .width = 80, .height = 90};
  full.min_width = 10;
  full.max_height = 500;
  // Zero is a real position here: a writer that took it for unset would leave `y` alone, which the
  // reader refuses.
  full.x = 0;
  full.y = 300;
  full.visible = false;
  full.decorations = false;
  full.transparent = true;
  full.always_on_top = true;
  full.skip_taskbar = true;
  full.shadow = false;
  full.accept_first_mouse = true;
  full.devtools = false;
  full.autoplay = true;
  lumo::Json json = full;
  EXPECT_EQ(json.at("alwaysOnTop"), true);
  EXPECT_EQ(json.at("minWidth"), 10);
  // A limit that was never set is left out of the JSON altogether, not written as null or 0.
  EXPECT_FALSE(json.contains("minHeight"));
  auto back = window_config_from_json(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full);
}

struct BadWindowCase {
  std::string json;
  std::string error_part;
};

void PrintTo(const BadWindowCase& c, std::ostream* out) {
  *out << c.json;
}

class WindowConfigErrors : public testing::TestWithParam<BadWindowCase> {};

TEST_P(WindowConfigErrors, NameTheFault) {
  // The row must hold well-formed JSON, since the errors tested concern the shape and values of
  // the window, not syntax.
  auto window = window_config_from_json(lumo::Json::parse(GetParam().json));
  ASSERT_FALSE(window);
  // A substring is enough, so a row can pin just the part of the message that matters.
  EXPECT_NE(window.error().find(GetParam().error_part), std::string::npos) << window.error();
}

// Once the label is read, the error names the window, as in "window `a`: field `width`". Keys are
// camelCase, so `skip_taskbar` is refused as unknown instead of being silently ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowConfigErrors,
    testing::Values(BadWindowCase{R"([1])", "expected an object"},
                    BadWindowCase{R"({})", "missing field `label`"},
                    BadWindowCase{R"({"label":"a","width":"wide"})", "window `a`: field `width`"},
                    BadWindowCase{R"({"label":"a","visible":1})", "field `visible`"},
                    BadWindowCase{R"({"label":"a","x":5})", "`x` and `y`"},
                    BadWindowCase{R"({"label":"a","height":0})", "must be positive"},
                    BadWindowCase{R"({"label":"a","skip_taskbar":true})",
                                  "unknown field `skip_taskbar`"}));

}  // namespace
}  // namespace lumo::framework
