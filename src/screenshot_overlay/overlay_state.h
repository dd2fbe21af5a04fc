// The state one overlay view keeps: the selection, the tools and styles, the annotations with
// their undo history, the text being typed and the laid-out toolbar. Coordinates are view points,
// origin at the top-left corner of the screen, y down.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screenshot/screenshot_records.h"

namespace lumo::screenshot_overlay {

using screenshot::NativeScreenshotOverlayLabels;
using screenshot::NativeScreenshotOverlayResponse;
using screenshot::ScreenshotAnnotation;
using screenshot::SharedRgbaImage;

// View points (annotations carry the same records, in view points until confirmed).
using Point = screenshot::ScreenshotAnnotationPoint;
using Rect = screenshot::ScreenshotAnnotationRect;

// Inclusive of all four edges.
[[nodiscard]] inline bool contains(const Rect& r, Point p) {
  return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

// The tools and the toolbar's actions share one numbering, in toolbar order.
enum class ToolbarAction : std::uint8_t {
  Arrow = 0,
  Line = 1,
  Rectangle = 2,
  Brush = 3,
  Text = 4,
  Mosaic = 5,
  Undo = 6,
  Redo = 7,
  Reset = 8,
  Cancel = 9,
  Confirm = 10,
  Send = 11,
};

enum class AnnotationTool : std::uint8_t {
  Arrow = 0,
  Line = 1,
  Rectangle = 2,
  Brush = 3,
  Text = 4,
  Mosaic = 5,
};

[[nodiscard]] constexpr ToolbarAction action_of(AnnotationTool tool) {
  return static_cast<ToolbarAction>(tool);
}
// The tool an action chooses; nothing for the commands.
[[nodiscard]] constexpr std::optional<AnnotationTool> tool_of(ToolbarAction action) {
  if (static_cast<std::uint8_t>(action) > static_cast<std::uint8_t>(ToolbarAction::Mosaic))
    return std::nullopt;
  return static_cast<AnnotationTool>(action);
}

// One glyph per action, in code order.
inline constexpr std::array<std::string_view, 12> kToolbarGlyphs = {
    "\u2197", "\u2500", "\u25A1", "\u270E", "T",      "\u25A6",
    "\u21B6", "\u21B7", "\u21BB", "\u00D7", "\u2713", "\u27A4"};

inline constexpr std::array<std::string_view, 6> kPalette = {"#ff3b30", "#ffcc00", "#34c759",
                                                             "#0a84ff", "#ffffff", "#000000"};

[[nodiscard]] inline std::string palette_color(std::uint32_t index) {
  return std::string(kPalette[index % kPalette.size()]);
}

struct ToolbarButton {
  ToolbarAction action = ToolbarAction::Arrow;
  std::string glyph;
  Rect rect;  // once laid out
  bool operator==(const ToolbarButton&) const = default;
};

// The eleven buttons, and send last when it is offered; not laid out.
[[nodiscard]] std::vector<ToolbarButton> toolbar_actions(bool allow_send);

// Arrow, line, rectangle and brush share the shape popup (colours and stroke widths); the text
// tool has its own (colours and font size); mosaic has none.
enum class StylePopupKind : std::uint8_t { Shape, Text };

struct TextDraft {
  std::string text;   // UTF-8, at most 512 characters
  std::string color;  // a palette colour
  Point point;        // top-left corner of the text
  double font_size = 18;
  bool operator==(const TextDraft&) const = default;
};

// The finished annotations in drawing order and the redo stack (top at the back).
class AnnotationHistory {
 public:
  std::vector<ScreenshotAnnotation> items;
  std::vector<ScreenshotAnnotation> redo_stack;

  // Moves the last annotation onto the redo stack; nothing when there is none.
  std::optional<ScreenshotAnnotation> undo();
  // Moves the redo stack's top back; nothing when it is empty.
  std::optional<ScreenshotAnnotation> redo();
  void reset();
  // A new annotation: appended, and the redo stack emptied.
  void push(ScreenshotAnnotation annotation);
};

struct OverlayShared;

inline constexpr double kDefaultStrokeWidth = 2.0;
inline constexpr double kDefaultFontSize = 18.0;
inline constexpr double kMinFontSize = 12.0;
inline constexpr double kMaxFontSize = 72.0;

struct OverlayViewState {
  std::optional<Rect> selection;
  std::string display_id;
  NativeScreenshotOverlayLabels labels;  // stored, never drawn: the buttons show glyphs
  AnnotationHistory history;
  std::string marked_text;  // the input method's composition
  std::vector<Point> current_points;
  std::optional<std::vector<ToolbarButton>> toolbar;  // present only with a selection
  std::optional<TextDraft> text_draft;
  std::uint32_t color_index = 0;
  double stroke_width = kDefaultStrokeWidth;
  double font_size = kDefaultFontSize;
  std::optional<StylePopupKind> style_popup;  // nothing: closed
  SharedRgbaImage image;
  std::shared_ptr<OverlayShared> shared;
  double scale = 1.0;  // image pixels per view point
  Point drag_start;
  Point drag_current;
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;
  bool allow_send = true;
  bool selecting = false;
  bool drawing = false;
  std::optional<AnnotationTool> tool;
  Rect bounds;  // the view: (0, 0) and the screen's size in points

  [[nodiscard]] bool finished() const;
};

}  // namespace lumo::screenshot_overlay
