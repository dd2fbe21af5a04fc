/*
 * Checks the JSON form of the screenshot records by exact text. The reading tests pass literals
 * through record::read and compare either the error text or the resulting struct, while the
 * writing test compares dump() output character by character, so key order, key spelling and
 * number format are all fixed here. One loop joins the two directions by reading back annotations
 * that to_json wrote. The last test follows a ScreenshotError into the code and message pair that
 * commands answer with. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "lumo/json.h"

#include "screenshot/screenshot_records.h"

namespace lumo::screenshot {
namespace {

using Json = lumo::Json;

// Gives the error text of a failed read. A successful read gives "(read)", so input that is
// accepted by surprise shows up as a plain text mismatch and error() is not called on a success.
template <class T>
std::string read_error(const char* text) {
  auto read = record::read<T>(Json::parse(text));
  return read ? std::string("(read)") : read.error();
}

TEST(ScreenshotRecordsTest, ReadErrorsFollowTheRecordTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The tag is judged before the other fields: with `type` set to 1 the complaint is about the
  // tag, although the other fields are missing too. In the array form the tag takes the first
  // place, so ["line",[[0,0]]] leaves one element where a line needs three, hence "invalid length
  // 1".
  const Case annotation_cases[] = {
      {R"({"points":[],"color":"#ff3b30","stroke_width":4})", "missing field `type`"},
      {R"({"type":"Arrow","points":[],"color":"#ff3b30","stroke_width":4})",
       "unknown variant `Arrow`, expected one of `arrow`, `line`, `rectangle`, `brush`, `text`, "
       "`mosaic`"},
      {R"({"type":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"type":"text","point":{"x":1,"y":2},"text":"a","color":"#000000"})",
       "missing field `font_size`"},
      {R"({"type":"text","color":"#000000","font_size":12})", "missing field `point`"},
      {R"("arrow")",
       "invalid type: string \"arrow\", expected internally tagged enum "
       "ScreenshotAnnotation"},
      {R"(["line",[[0,0]]])",
       "invalid length 1, expected struct variant ScreenshotAnnotation::Line with 3 elements"},
      {R"({"type":"mosaic","rect":{"x":0,"y":0,"width":1},"block_size":2})",
       "missing field `height`"},
      {R"({"type":"brush","points":[{"x":"a","y":0}],"color":"#000000","stroke_width":1})",
       "invalid type: string \"a\", expected f64"},
      {R"([])", "missing field `type`"},
  };
  for (const auto& c : annotation_cases)
    EXPECT_EQ(read_error<ScreenshotAnnotation>(c.json), c.error) << c.json;

  // A fraction is the wrong type even when it is whole, as 10.0 shows. An integer outside the
  // range is the right type with a wrong value, so -1 and 4294967296, one more than the largest
  // u32, get "invalid value" instead.
  const Case rect_cases[] = {
      {R"({"x":0,"y":0,"width":10.5,"height":10})",
       "invalid type: floating point `10.5`, expected u32"},
      {R"({"x":-1,"y":0,"width":1,"height":1})", "invalid value: integer `-1`, expected u32"},
      {R"({"x":0,"y":0,"width":10.0,"height":10})",
       "invalid type: floating point `10.0`, expected u32"},
      {R"({"x":4294967296,"y":0,"width":1,"height":1})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"x":0,"y":0,"width":1})", "missing field `height`"},
      {R"([1,2,3])", "invalid length 3, expected struct ScreenshotSelectionRect with 4 elements"},
      {R"(true)", "invalid type: boolean `true`, expected struct ScreenshotSelectionRect"},
  };
  for (const auto& c : rect_cases)
    EXPECT_EQ(read_error<ScreenshotSelectionRect>(c.json), c.error) << c.json;

  // The labels have default texts, as the writing test below shows, but a given object must still
  // carry all of its fields: the defaults do not fill the gaps.
  EXPECT_EQ(read_error<NativeScreenshotOverlayLabels>(R"({"confirm":"OK"})"),
            "missing field `cancel`");
  EXPECT_EQ(read_error<ScreenshotAnnotationPoint>(R"([1])"),
            "invalid length 1, expected struct ScreenshotAnnotationPoint with 2 elements");
}

TEST(ScreenshotRecordsTest, ReadsObjectsArraysAndSkipsUnknownKeys) {
  // An empty point list is valid for the reader, and the whole number 4 is accepted for a floating
  // point field.
  auto arrow = record::read<ScreenshotAnnotation>(
      Json::parse(R"({"type":"arrow","points":[],"color":"#ff3b30","stroke_width":4})"));
  ASSERT_TRUE(arrow);
  // std::get throws when the variant holds another alternative, so this line also proves that the
  // tag chose Arrow.
  const auto& path = std::get<ScreenshotAnnotation::Arrow>(arrow->value);
  EXPECT_TRUE(path.points.empty());
  EXPECT_EQ(path.stroke_width, 4.0);

  // The array form lists the tag and then the fields in order: points, colour, stroke width. The
  // points are arrays as well, so both levels are read by position.
  auto line =
      record::read<ScreenshotAnnotation>(Json::parse(R"(["line",[[0,0],[5,5]],"#000000",2])"));
  ASSERT_TRUE(line);
  const auto& line_path = std::get<ScreenshotAnnotation::Line>(line->value);
  EXPECT_EQ(line_path.points, (std::vector<ScreenshotAnnotationPoint>{{0, 0}, {5, 5}}));

  // A mosaic has no colour, so the extra `color` key must be passed over without an error, even
  // though other annotation kinds do use that key.
  auto mosaic = record::read<ScreenshotAnnotation>(Json::parse(
      R"({"type":"mosaic","rect":{"x":1,"y":2,"width":3,"height":4},"block_size":8,"color":"x"})"));
  ASSERT_TRUE(mosaic);
  EXPECT_EQ(std::get<ScreenshotAnnotation::Mosaic>(mosaic->value).rect,
            (ScreenshotAnnotationRect{1, 2, 3, 4}));

  auto point = record::read<ScreenshotAnnotationPoint>(Json::parse("[10, 20]"));
  ASSERT_TRUE(point);
  EXPECT_EQ(*point, (ScreenshotAnnotationPoint{10.0, 20.0}));

  auto rect = record::read<ScreenshotSelectionRect>(
      Json::parse(R"({"x":1,"y":2,"width":3,"height":4,"scale":2})"));
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (ScreenshotSelectionRect{1, 2, 3, 4}));
}

TEST(ScreenshotRecordsTest, WritersKeepFieldOrderAndFloatPoints) {
  // The name is left unset on purpose: it must be written as null and not dropped. The scale
  // factor 2 must come out as 2.0, while the integer fields carry no decimal point.
  ScreenshotSessionDisplay display;
  display.id = "445";
  display.x = -1440;
  display.y = 0;
  display.width = 2880;
  display.height = 1800;
  display.logical_width = 1440;
  display.logical_height = 900;
  display.scale_factor = 2;
  StartScreenshotSessionResponse start{"screenshot-12", {display}};
  EXPECT_EQ(to_json(start).dump(),
            R"({"sessionId":"screenshot-12","displays":[{"id":"445","name":null,"x":-1440,)"
            R"("y":0,"width":2880,"height":1800,"logicalWidth":1440,"logicalHeight":900,)"
            R"("scaleFactor":2.0}]})");

  // Annotation fields are written as stroke_width and font_size, while the response around them
  // uses displayId. Both spellings are part of the format. The annotation coordinates print as
  // floats and the selection rectangle as integers.
  ScreenshotAnnotation text{ScreenshotAnnotation::Text{{1.5, 2}, "你好", "#FFFFFF", 16}};
  ScreenshotAnnotation mosaic{ScreenshotAnnotation::Mosaic{{0, 0, 10, 10}, 4}};
  ScreenshotAnnotation arrow{ScreenshotAnnotation::Arrow{{{{0, 0}, {3, 4}}, "#ff3b30", 4}}};
  NativeScreenshotOverlayResponse confirmed{NativeScreenshotOverlayResponse::Confirmed{
      NativeScreenshotOverlayAction::Send, "445", {1, 2, 3, 4}, {arrow, text, mosaic}}};
  EXPECT_EQ(
      to_json(confirmed).dump(),
      R"({"status":"confirmed","action":"send","displayId":"445","rect":{"x":1,"y":2,"width":3,)"
      R"("height":4},"annotations":[{"type":"arrow","points":[{"x":0.0,"y":0.0},{"x":3.0,)"
      R"("y":4.0}],"color":"#ff3b30","stroke_width":4.0},{"type":"text","point":{"x":1.5,)"
      R"("y":2.0},"text":"你好","color":"#FFFFFF","font_size":16.0},{"type":"mosaic",)"
      R"("rect":{"x":0.0,"y":0.0,"width":10.0,"height":10.0},"block_size":4.0}]})");
  // A default response is the cancelled one, and it carries nothing but its status.
  EXPECT_EQ(to_json(NativeScreenshotOverlayResponse{}).dump(), R"({"status":"cancelled"})");

  // What the overlay writes, the confirmation reads back.
  const auto& written = std::get<NativeScreenshotOverlayResponse::Confirmed>(confirmed.value);
  // Going through dump() and parse() instead of handing over the Json value makes the text itself
  // part of the check, including the non-ASCII label.
  for (const auto& annotation : written.annotations) {
    auto back = record::read<ScreenshotAnnotation>(Json::parse(to_json(annotation).dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, annotation);
  }

  EXPECT_EQ(to_json(NativeScreenshotOverlayLabels{}).dump(),
            R"({"confirm":"Confirm","cancel":"Cancel","reset":"Reset","send":"Send"})");
  EXPECT_EQ(to_json(ConfirmScreenshotSelectionResponse{"iVBO", 3, 4}).dump(),
            R"({"imageBase64":"iVBO","width":3,"height":4})");
  EXPECT_EQ(to_json(ClipboardImagePayload{"iVBO", "image/png", 1, 1}).dump(),
            R"({"imageBase64":"iVBO","mimeType":"image/png","width":1,"height":1})");
  // JSON has no spelling for NaN, so such a scale factor has to become null for the output to
  // remain valid JSON.
  ScreenshotSessionDisplay odd;
  odd.scale_factor = std::nan("");
  EXPECT_EQ(to_json(odd)["scaleFactor"].dump(), "null");
}

TEST(ScreenshotRecordsTest, CaptureErrorsConvertToCodeAndDisplayText) {
  using Kind = ScreenshotError::Kind;
  // Only the two kinds with a detail text append it, as "code: detail". For the others the message
  // equals the code.
  const std::pair<ScreenshotError, ScreenshotCommandError> cases[] = {
      {{Kind::PermissionDenied, {}}, {"permissionDenied", "permissionDenied"}},
      {{Kind::DisplayNotFound, {}}, {"displayNotFound", "displayNotFound"}},
      {{Kind::InvalidRect, {}}, {"invalidRect", "invalidRect"}},
      {{Kind::CaptureFailed, "x"}, {"captureFailed", "captureFailed: x"}},
      {{Kind::EncodeFailed, "bad"}, {"encodeFailed", "encodeFailed: bad"}},
      {{Kind::UnsupportedPlatform, {}}, {"unsupportedPlatform", "unsupportedPlatform"}},
  };
  for (const auto& [error, expected] : cases)
    EXPECT_EQ(ScreenshotCommandError::from(error), expected) << expected.code;
  EXPECT_EQ(to_json(ScreenshotCommandError{"captureFailed", "captureFailed: x"}).dump(),
            R"({"code":"captureFailed","message":"captureFailed: x"})");
}

}  // namespace
}  // namespace lumo::screenshot
