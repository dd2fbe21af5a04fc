// The records of the screenshot commands: what they read, what they answer, how they fail.
//
// Readers follow lumo::record (objects or arrays in field order, unknown keys skipped, strict
// u32). Writers give `lumo::Json` in each record's field order; floats keep their
// point ("scaleFactor":2.0) and a non-finite float is written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "lumo/json.h"

#include "lib/commands/command_answer.h"

#include "lumo/record/reader.h"
#include "lumo/result.h"
#include "screenshot_capture/rgba_image.h"
#include "screenshot_capture/screenshot_error.h"

namespace lumo::screenshot {

using screenshot_capture::ScreenshotError;
using screenshot_capture::SharedRgbaImage;

// The failure value of `start_screenshot_session`, `open_native_screenshot_overlay` and
// `confirm_screenshot_selection`: {"code", "message"}.
struct ScreenshotCommandError {
  std::string code;
  std::string message;

  // Code and message as given.
  static ScreenshotCommandError make(std::string code, std::string message) {
    return {std::move(code), std::move(message)};
  }
  // The kind's code with the error's display text ("captureFailed" / "captureFailed: x").
  static ScreenshotCommandError from(const ScreenshotError& error) {
    return {error.code(), error.display_text()};
  }
  bool operator==(const ScreenshotCommandError&) const = default;
};

// The texts the session store and the commands share.
inline constexpr std::string_view kSessionNotFound = "screenshot session not found";
inline constexpr std::string_view kSessionLockPoisoned = "screenshot session lock poisoned";

struct ScreenshotSessionDisplay {
  std::string id;
  std::optional<std::string> name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;  // of the captured image
  std::uint32_t height = 0;
  std::uint32_t logical_width = 0;
  std::uint32_t logical_height = 0;
  double scale_factor = 1.0;
  // The capture itself, shared by the session, its copies and the overlay; never written.
  SharedRgbaImage image;
};

struct StartScreenshotSessionResponse {
  std::string session_id;
  std::vector<ScreenshotSessionDisplay> displays;
};

struct ScreenshotSelectionRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ScreenshotSelectionRect&) const = default;
};

struct ScreenshotAnnotationPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ScreenshotAnnotationPoint&) const = default;
};

struct ScreenshotAnnotationRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ScreenshotAnnotationRect&) const = default;
};

// The variants of an annotation (see ScreenshotAnnotation).
struct AnnotationPath {
  std::vector<ScreenshotAnnotationPoint> points;
  std::string color;
  double stroke_width = 0;
  bool operator==(const AnnotationPath&) const = default;
};
struct ArrowAnnotation : AnnotationPath {};
struct LineAnnotation : AnnotationPath {};
struct BrushAnnotation : AnnotationPath {};
struct RectangleAnnotation {
  ScreenshotAnnotationRect rect;
  std::string color;
  double stroke_width = 0;
  bool operator==(const RectangleAnnotation&) const = default;
};
struct TextAnnotation {
  ScreenshotAnnotationPoint point;
  std::string text;
  std::string color;
  double font_size = 0;
  bool operator==(const TextAnnotation&) const = default;
};
struct MosaicAnnotation {
  ScreenshotAnnotationRect rect;
  double block_size = 0;
  bool operator==(const MosaicAnnotation&) const = default;
};

// One annotation: a tagged union of six kinds ("type" in JSON), in this order.
struct ScreenshotAnnotation {
  using Path = AnnotationPath;
  using Arrow = ArrowAnnotation;
  using Line = LineAnnotation;
  using Brush = BrushAnnotation;
  using Rectangle = RectangleAnnotation;
  using Text = TextAnnotation;
  using Mosaic = MosaicAnnotation;

  std::variant<Arrow, Line, Rectangle, Brush, Text, Mosaic> value;

  bool operator==(const ScreenshotAnnotation&) const = default;
};

struct NativeScreenshotOverlayLabels {
  std::string confirm = "Confirm";
  std::string cancel = "Cancel";
  std::string reset = "Reset";
  std::string send = "Send";
  bool operator==(const NativeScreenshotOverlayLabels&) const = default;
};

enum class NativeScreenshotOverlayAction { Preview, Send };

struct NativeScreenshotOverlayResponse {
  struct Cancelled {};
  struct Confirmed {
    NativeScreenshotOverlayAction action = NativeScreenshotOverlayAction::Preview;
    std::string display_id;
    ScreenshotSelectionRect rect;
    std::vector<ScreenshotAnnotation> annotations;
  };
  std::variant<Cancelled, Confirmed> value;
};

struct ConfirmScreenshotSelectionResponse {
  std::string image_base64;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ClipboardImagePayload {
  std::string image_base64;
  std::string mime_type = "image/png";
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// Writers.
[[nodiscard]] Json to_json(const ScreenshotCommandError& error);
[[nodiscard]] Json to_json(const ScreenshotSessionDisplay& display);
[[nodiscard]] Json to_json(const StartScreenshotSessionResponse& response);
[[nodiscard]] Json to_json(const ScreenshotSelectionRect& rect);
[[nodiscard]] Json to_json(const ScreenshotAnnotationPoint& point);
[[nodiscard]] Json to_json(const ScreenshotAnnotationRect& rect);
[[nodiscard]] Json to_json(const ScreenshotAnnotation& annotation);
[[nodiscard]] Json to_json(const NativeScreenshotOverlayLabels& labels);
[[nodiscard]] Json to_json(const NativeScreenshotOverlayResponse& response);
[[nodiscard]] Json to_json(const ConfirmScreenshotSelectionResponse& response);
[[nodiscard]] Json to_json(const ClipboardImagePayload& payload);

// The writers' records as the commands answer them.
[[nodiscard]] lib::answer::Type session_answer();
[[nodiscard]] lib::answer::Type annotation_answer();
[[nodiscard]] lib::answer::Type overlay_response_answer();
[[nodiscard]] lib::answer::Type confirm_selection_answer();
[[nodiscard]] lib::answer::Type clipboard_image_answer();

// "arrow", "line", "rectangle", "brush", "text", "mosaic".
[[nodiscard]] std::string_view annotation_type(const ScreenshotAnnotation& annotation);

}  // namespace lumo::screenshot

namespace lumo::record {

template <>
struct Traits<screenshot::ScreenshotSelectionRect> {
  static std::string expected() { return "struct ScreenshotSelectionRect"; }
  static Result<screenshot::ScreenshotSelectionRect> read(const Json& value);
};

template <>
struct Traits<screenshot::ScreenshotAnnotationPoint> {
  static std::string expected() { return "struct ScreenshotAnnotationPoint"; }
  static Result<screenshot::ScreenshotAnnotationPoint> read(const Json& value);
};

template <>
struct Traits<screenshot::ScreenshotAnnotationRect> {
  static std::string expected() { return "struct ScreenshotAnnotationRect"; }
  static Result<screenshot::ScreenshotAnnotationRect> read(const Json& value);
};

template <>
struct Traits<screenshot::ScreenshotAnnotation> {
  static std::string expected() { return "internally tagged enum ScreenshotAnnotation"; }
  static Result<screenshot::ScreenshotAnnotation> read(const Json& value);
};

template <>
struct Traits<screenshot::NativeScreenshotOverlayLabels> {
  static std::string expected() { return "struct NativeScreenshotOverlayLabels"; }
  static Result<screenshot::NativeScreenshotOverlayLabels> read(const Json& value);
};

}  // namespace lumo::record
