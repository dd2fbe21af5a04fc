/*
 * Writes the screenshot module's values as JSON, reads some of them back, and states the shapes of
 * its answers. The three parts are tied by key strings alone: a key changed in to_json must change
 * in the matching answer type and reader too. Annotations also share kAnnotationTypes, whose
 * positions serve as variant indexes on writing and as kind numbers on reading. The record readers
 * take their fields through a RecordReader and ask finish() before handing out the value.
 */
#include "screenshot/screenshot_records.h"

#include <array>

namespace lumo::screenshot {
namespace {

// The order is the rule: it must follow the alternatives of ScreenshotAnnotation::value and the
// cases of read_variant_fields. A Brush has index 3, is written as "brush" and reads back through
// case 3. Two names swapped here would still compile and write the wrong tag.
constexpr std::array<std::string_view, 6> kAnnotationTypes = {"arrow", "line", "rectangle",
                                                              "brush", "text", "mosaic"};

// Starts from an array, so an empty list gives [] and not null.
Json points_json(const std::vector<ScreenshotAnnotationPoint>& points) {
  Json out = Json::array();
  for (const auto& point : points)
    out.push_back(to_json(point));
  return out;
}

// Takes the common base, so Arrow, Line and Brush share it; adds to out and leaves the "type"
// already there in place.
void write_path(Json& out, const ScreenshotAnnotation::Path& path) {
  out["points"] = points_json(path.points);
  out["color"] = path.color;
  out["stroke_width"] = path.stroke_width;
}

}  // namespace

// The view points at a string literal and outlives the annotation. The index is not checked, so
// the variant must hold a value and its index must be below 6.
std::string_view annotation_type(const ScreenshotAnnotation& annotation) {
  return kAnnotationTypes[annotation.value.index()];
}

namespace answer = lib::answer;

namespace {

answer::Type point_answer() {
  return answer::record({{"x", answer::number()}, {"y", answer::number()}});
}

// Serves both rectangles: the selection in whole numbers and the annotation in doubles are written
// with the same four keys.
answer::Type rect_answer() {
  return answer::record({{"x", answer::number()},
                         {"y", answer::number()},
                         {"width", answer::number()},
                         {"height", answer::number()}});
}

}  // namespace

// Must list the keys to_json writes for a session and its displays. The name is the one that may
// be null, since an unnamed display still gets the key.
answer::Type session_answer() {
  return answer::record(
      {{"sessionId", answer::text()},
       {"displays", answer::list_of(answer::record({{"id", answer::text()},
                                                    {"name", answer::or_null(answer::text())},
                                                    {"x", answer::number()},
                                                    {"y", answer::number()},
                                                    {"width", answer::number()},
                                                    {"height", answer::number()},
                                                    {"logicalWidth", answer::number()},
                                                    {"logicalHeight", answer::number()},
                                                    {"scaleFactor", answer::number()}}))}});
}

// Four shapes cover the six types, because arrow, line and brush are all written by write_path.
// Keys such as stroke_width keep their underscore, unlike the camelCase keys of the other answers.
answer::Type annotation_answer() {
  return answer::one_of({
      answer::record({{"type", answer::text_among({"arrow", "line", "brush"})},
                      {"points", answer::list_of(point_answer())},
                      {"color", answer::text()},
                      {"stroke_width", answer::number()}}),
      answer::record({{"type", answer::text_among({"rectangle"})},
                      {"rect", rect_answer()},
                      {"color", answer::text()},
                      {"stroke_width", answer::number()}}),
      answer::record({{"type", answer::text_among({"text"})},
                      {"point", point_answer()},
                      {"text", answer::text()},
                      {"color", answer::text()},
                      {"font_size", answer::number()}}),
      answer::record({{"type", answer::text_among({"mosaic"})},
                      {"rect", rect_answer()},
                      {"block_size", answer::number()}}),
  });
}

// The status tells the two shapes apart: a cancelled answer has no other key.
answer::Type overlay_response_answer() {
  return answer::one_of({
      answer::record({{"status", answer::text_among({"cancelled"})}}),
      answer::record({{"status", answer::text_among({"confirmed"})},
                      {"action", answer::text_among({"preview", "send"})},
                      {"displayId", answer::text()},
                      {"rect", rect_answer()},
                      {"annotations", answer::list_of(annotation_answer())}}),
  });
}

answer::Type confirm_selection_answer() {
  return answer::record(
      {{"imageBase64", answer::text()}, {"width", answer::number()}, {"height", answer::number()}});
}

answer::Type clipboard_image_answer() {
  return answer::record({{"imageBase64", answer::text()},
                         {"mimeType", answer::text()},
                         {"width", answer::number()},
                         {"height", answer::number()}});
}

Json to_json(const ScreenshotCommandError& error) {
  Json out = Json::object();
  out["code"] = error.code;
  out["message"] = error.message;
  return out;
}

Json to_json(const ScreenshotSessionDisplay& display) {
  Json out = Json::object();
  out["id"] = display.id;
  out["name"] = display.name ? Json(*display.name) : Json(nullptr);
  out["x"] = display.x;
  out["y"] = display.y;
  out["width"] = display.width;
  out["height"] = display.height;
  out["logicalWidth"] = display.logical_width;
  out["logicalHeight"] = display.logical_height;
  out["scaleFactor"] = display.scale_factor;
  return out;
}

Json to_json(const StartScreenshotSessionResponse& response) {
  Json out = Json::object();
  out["sessionId"] = response.session_id;
  // Set before the loop, so a session without displays still answers an empty array.
  out["displays"] = Json::array();
  for (const auto& display : response.displays)
    out["displays"].push_back(to_json(display));
  return out;
}

Json to_json(const ScreenshotSelectionRect& rect) {
  Json out = Json::object();
  out["x"] = rect.x;
  out["y"] = rect.y;
  out["width"] = rect.width;
  out["height"] = rect.height;
  return out;
}

Json to_json(const ScreenshotAnnotationPoint& point) {
  Json out = Json::object();
  out["x"] = point.x;
  out["y"] = point.y;
  return out;
}

Json to_json(const ScreenshotAnnotationRect& rect) {
  Json out = Json::object();
  out["x"] = rect.x;
  out["y"] = rect.y;
  out["width"] = rect.width;
  out["height"] = rect.height;
  return out;
}

// Writes the tag and the variant's fields side by side in one object, a form that
// Traits<ScreenshotAnnotation>::read takes back: a Mosaic with block size 8.5 becomes {"type":
// "mosaic", "rect": {...}, "block_size": 8.5}.
Json to_json(const ScreenshotAnnotation& annotation) {
  Json out = Json::object();
  out["type"] = std::string(annotation_type(annotation));
  std::visit(
      [&out](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // Tests for the base and not for one type, so Arrow, Line and Brush all land here.
        if constexpr (std::is_base_of_v<ScreenshotAnnotation::Path, T>) {
          write_path(out, value);
        } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Rectangle>) {
          out["rect"] = to_json(value.rect);
          out["color"] = value.color;
          out["stroke_width"] = value.stroke_width;
        } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Text>) {
          out["point"] = to_json(value.point);
          out["text"] = value.text;
          out["color"] = value.color;
          out["font_size"] = value.font_size;
        } else {
          // Takes whatever is left, which is Mosaic. A new alternative needs its own branch:
          // without one it fails to compile here or, if it has these two members, is written in
          // Mosaic's form.
          out["rect"] = to_json(value.rect);
          out["block_size"] = value.block_size;
        }
      },
      annotation.value);
  return out;
}

Json to_json(const NativeScreenshotOverlayLabels& labels) {
  Json out = Json::object();
  out["confirm"] = labels.confirm;
  out["cancel"] = labels.cancel;
  out["reset"] = labels.reset;
  out["send"] = labels.send;
  return out;
}

Json to_json(const NativeScreenshotOverlayResponse& response) {
  Json out = Json::object();
  // Returns before the std::get below, which would throw for a cancelled response.
  if (std::holds_alternative<NativeScreenshotOverlayResponse::Cancelled>(response.value)) {
    out["status"] = "cancelled";
    return out;
  }
  const auto& confirmed = std::get<NativeScreenshotOverlayResponse::Confirmed>(response.value);
  out["status"] = "confirmed";
  // Any action other than Send is written as "preview", so a further action needs its own case.
  out["action"] = confirmed.action == NativeScreenshotOverlayAction::Send ? "send" : "preview";
  out["displayId"] = confirmed.display_id;
  out["rect"] = to_json(confirmed.rect);
  out["annotations"] = Json::array();
  for (const auto& annotation : confirmed.annotations)
    out["annotations"].push_back(to_json(annotation));
  return out;
}

Json to_json(const ConfirmScreenshotSelectionResponse& response) {
  Json out = Json::object();
  out["imageBase64"] = response.image_base64;
  out["width"] = response.width;
  out["height"] = response.height;
  return out;
}

Json to_json(const ClipboardImagePayload& payload) {
  Json out = Json::object();
  out["imageBase64"] = payload.image_base64;
  out["mimeType"] = payload.mime_type;
  out["width"] = payload.width;
  out["height"] = payload.height;
  return out;
}

}  // namespace lumo::screenshot

namespace lumo::record {

using screenshot::ScreenshotAnnotation;
using screenshot::ScreenshotAnnotationPoint;
using screenshot::ScreenshotAnnotationRect;

Result<screenshot::ScreenshotSelectionRect> Traits<screenshot::ScreenshotSelectionRect>::read(
    const Json& value) {
  // field() returns a plain value, so a failed read can show only in finish(); the rectangle must
  // not leave before that check. The other readers keep the same order.
  RecordReader r(value, "ScreenshotSelectionRect", {"x", "y", "width", "height"});
  screenshot::ScreenshotSelectionRect rect{r.field<std::uint32_t>("x"), r.field<std::uint32_t>("y"),
                                           r.field<std::uint32_t>("width"),
                                           r.field<std::uint32_t>("height")};
  if (auto done = r.finish(); !done)
    return fail(done.error());
  return rect;
}

Result<ScreenshotAnnotationPoint> Traits<ScreenshotAnnotationPoint>::read(const Json& value) {
  RecordReader r(value, "ScreenshotAnnotationPoint", {"x", "y"});
  // Braces fix the order: x is read before y, which plain call arguments would not promise.
  ScreenshotAnnotationPoint point{r.field<double>("x"), r.field<double>("y")};
  if (auto done = r.finish(); !done)
    return fail(done.error());
  return point;
}

Result<ScreenshotAnnotationRect> Traits<ScreenshotAnnotationRect>::read(const Json& value) {
  RecordReader r(value, "ScreenshotAnnotationRect", {"x", "y", "width", "height"});
  ScreenshotAnnotationRect rect{r.field<double>("x"), r.field<double>("y"),
                                r.field<double>("width"), r.field<double>("height")};
  if (auto done = r.finish(); !done)
    return fail(done.error());
  return rect;
}

namespace {

// PathKind decides which alternative the annotation holds, and so the tag annotation_type gives it
// later; the three fields are the same for each kind.
template <class PathKind>
Result<ScreenshotAnnotation> read_path(const Json& fields, std::string_view record_name) {
  RecordReader r(fields, record_name, {"points", "color", "stroke_width"});
  PathKind path;
  path.points = r.field<std::vector<ScreenshotAnnotationPoint>>("points");
  path.color = r.field<std::string>("color");
  path.stroke_width = r.field<double>("stroke_width");
  if (auto done = r.finish(); !done)
    return fail(done.error());
  return ScreenshotAnnotation{std::move(path)};
}

// The kind is a position in kAnnotationTypes: "text" is 4 and leads to case 4. The fields come as
// an object or, from the array form, as an array without its tag.
Result<ScreenshotAnnotation> read_variant_fields(std::size_t kind, const Json& fields) {
  switch (kind) {
    case 0:
      return read_path<ScreenshotAnnotation::Arrow>(fields, "variant ScreenshotAnnotation::Arrow");
    case 1:
      return read_path<ScreenshotAnnotation::Line>(fields, "variant ScreenshotAnnotation::Line");
    case 2: {
      RecordReader r(fields, "variant ScreenshotAnnotation::Rectangle",
                     {"rect", "color", "stroke_width"});
      ScreenshotAnnotation::Rectangle rectangle{r.field<ScreenshotAnnotationRect>("rect"),
                                                r.field<std::string>("color"),
                                                r.field<double>("stroke_width")};
      if (auto done = r.finish(); !done)
        return fail(done.error());
      return ScreenshotAnnotation{std::move(rectangle)};
    }
    case 3:
      return read_path<ScreenshotAnnotation::Brush>(fields, "variant ScreenshotAnnotation::Brush");
    case 4: {
      RecordReader r(fields, "variant ScreenshotAnnotation::Text",
                     {"point", "text", "color", "font_size"});
      ScreenshotAnnotation::Text text{r.field<ScreenshotAnnotationPoint>("point"),
                                      r.field<std::string>("text"), r.field<std::string>("color"),
                                      r.field<double>("font_size")};
      if (auto done = r.finish(); !done)
        return fail(done.error());
      return ScreenshotAnnotation{std::move(text)};
    }
    // Stands for kind 5, "mosaic". A seventh name without a case of its own would end up here and
    // be read as a mosaic.
    default: {
      RecordReader r(fields, "variant ScreenshotAnnotation::Mosaic", {"rect", "block_size"});
      ScreenshotAnnotation::Mosaic mosaic{r.field<ScreenshotAnnotationRect>("rect"),
                                          r.field<double>("block_size")};
      if (auto done = r.finish(); !done)
        return fail(done.error());
      return ScreenshotAnnotation{std::move(mosaic)};
    }
  }
}

}  // namespace

// Takes an annotation in two forms: an object with a "type" key, or an array with the tag first
// and the fields after it. Both end in read_variant_fields, so they accept the same kinds.
Result<ScreenshotAnnotation> Traits<ScreenshotAnnotation>::read(const Json& value) {
  // Built once, on the first call; the views stay valid because they point at string literals.
  static const std::vector<std::string_view> names(screenshot::kAnnotationTypes.begin(),
                                                   screenshot::kAnnotationTypes.end());
  if (value.is_object()) {
    // The end check has to come before *tag, as an object without "type" gives nothing to
    // dereference.
    const auto tag = value.find("type");
    if (tag == value.end())
      return fail(missing_field("type"));
    auto kind = read_variant(*tag, names);
    if (!kind)
      return fail(std::move(kind.error()));
    // The variant's record ignores the "type" key like any other key it does not have.
    return read_variant_fields(*kind, value);
  }
  if (value.is_array()) {
    // An empty array must stop here, since value[0] needs an element.
    if (value.empty())
      return fail(missing_field("type"));
    auto kind = read_variant(value[0], names);
    if (!kind)
      return fail(std::move(kind.error()));
    // Drops the tag so that the fields start at 0: ["mosaic", rect, 8.5] becomes [rect, 8.5]. With
    // the tag alone, begin() + 1 is end() and the record reader gets an empty array.
    const Json fields(value.begin() + 1, value.end());
    return read_variant_fields(*kind, fields);
  }
  // Neither form fits: a bare string, a number or null ends here.
  return fail(invalid_type(value, expected()));
}

// Asks for all four labels as strings, under the keys to_json writes for them.
Result<screenshot::NativeScreenshotOverlayLabels>
Traits<screenshot::NativeScreenshotOverlayLabels>::read(const Json& value) {
  RecordReader r(value, "NativeScreenshotOverlayLabels", {"confirm", "cancel", "reset", "send"});
  screenshot::NativeScreenshotOverlayLabels labels{
      r.field<std::string>("confirm"), r.field<std::string>("cancel"),
      r.field<std::string>("reset"), r.field<std::string>("send")};
  if (auto done = r.finish(); !done)
    return fail(done.error());
  return labels;
}

}  // namespace lumo::record
