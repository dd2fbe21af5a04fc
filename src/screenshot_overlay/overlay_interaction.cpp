/*
 * Applies pointer and key input to an OverlayViewState and answers what the caller has to do next,
 * such as redraw or close. A press goes to the popup, then to the toolbar, and otherwise starts a
 * drawing or a new selection. The `drawing` or `selecting` flag it sets steers mouse_dragged and
 * mouse_up until the release, which stores an annotation, opens a text draft or fixes the
 * selection and lays out the toolbar. The layout functions serve both hit tests and painting, in
 * view points. Once the state is finished, the input handlers change nothing.
 */
#include "screenshot_overlay/overlay_interaction.h"

#include <algorithm>
#include <cmath>

#include "screenshot_overlay/overlay_result.h"
#include "screenshot_overlay/overlay_shared.h"
#include "screenshot_overlay/overlay_text.h"

namespace lumo::screenshot_overlay {
namespace {

using screenshot::ScreenshotAnnotationRect;

constexpr double kButtonSize = 30;
constexpr double kButtonGap = 8;
constexpr double kMargin = 8;
constexpr double kMinSelectionSide = 4;
constexpr double kMosaicBlock = 8;
// Each popup width is the right edge of its last item plus 7 points of padding: 174 + 28 * 3 + 24
// + 7 = 289 for strokes and 254 + 24 + 7 = 285 for text. Moving the items in style_popup_layout
// means changing these too.
constexpr double kShapePopupWidth = 289;
constexpr double kTextPopupWidth = 285;
constexpr std::array<double, 4> kStrokeWidths = {2, 4, 6, 8};

// The edges themselves are allowed. std::clamp needs its lower bound not above the upper one, so
// the rectangle must not have a negative width or height.
Point clamp_into(Point p, const Rect& s) {
  return {std::clamp(p.x, s.x, s.x + s.width), std::clamp(p.y, s.y, s.y + s.height)};
}

Point clamp_into(Point p, const std::optional<Rect>& s) {
  return s ? clamp_into(p, *s) : p;
}

// Spanned by a and b, at least 1 × 1.
ScreenshotAnnotationRect spanned(Point a, Point b) {
  // A level drag from (10, 20) to (50, 20) gives a 40 x 1 rectangle instead of an empty one. The
  // order of the two points does not matter.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(std::abs(b.x - a.x), 1.0),
          std::max(std::abs(b.y - a.y), 1.0)};
}

// The annotation a drag from a to b makes with the current style; nothing for text.
std::optional<ScreenshotAnnotation> drag_annotation(const OverlayViewState& state,
                                                    AnnotationTool tool, Point a, Point b) {
  const std::string color = palette_color(state.color_index);
  const double width = state.stroke_width;
  switch (tool) {
    case AnnotationTool::Arrow:
      return ScreenshotAnnotation{ScreenshotAnnotation::Arrow{{{a, b}, color, width}}};
    case AnnotationTool::Line:
      return ScreenshotAnnotation{ScreenshotAnnotation::Line{{{a, b}, color, width}}};
    case AnnotationTool::Rectangle:
      return ScreenshotAnnotation{ScreenshotAnnotation::Rectangle{spanned(a, b), color, width}};
    // A brush stroke ignores a and b and takes the collected points, so current_points must still
    // be filled when this runs.
    case AnnotationTool::Brush:
      return ScreenshotAnnotation{
          ScreenshotAnnotation::Brush{{state.current_points, color, width}}};
    case AnnotationTool::Mosaic:
      return ScreenshotAnnotation{ScreenshotAnnotation::Mosaic{spanned(a, b), kMosaicBlock}};
    case AnnotationTool::Text:
      break;
  }
  return std::nullopt;
}

// Annotations go together with the selection they were drawn in, so a press outside the selection,
// or inside it with no tool chosen, clears the history too.
void start_new_selection(OverlayViewState& state, Point p) {
  state.selecting = true;
  state.drag_start = state.drag_current = p;
  state.selection.reset();
  state.toolbar.reset();
  state.tool.reset();
  state.history.reset();
  discard_text_draft(state);
}

Handled apply_popup_item(OverlayViewState& state, const StylePopupItem& item) {
  switch (item.kind) {
    case PopupItemKind::Color:
      // The range is checked before the cast, so color_index stays a valid palette index.
      if (item.value >= 0 && item.value < static_cast<double>(kPalette.size()))
        state.color_index = static_cast<std::uint32_t>(item.value);
      break;
    case PopupItemKind::Stroke:
      if (std::find(kStrokeWidths.begin(), kStrokeWidths.end(), item.value) != kStrokeWidths.end())
        state.stroke_width = item.value;
      break;
    case PopupItemKind::FontDown:
      state.font_size = std::max(state.font_size - 2, kMinFontSize);
      break;
    case PopupItemKind::FontSize:
      break;
    case PopupItemKind::FontUp:
      state.font_size = std::min(state.font_size + 2, kMaxFontSize);
      break;
  }
  // An open draft takes the new colour and size at once; annotations already in the history keep
  // theirs.
  if (state.text_draft) {
    state.text_draft->color = palette_color(state.color_index);
    state.text_draft->font_size = state.font_size;
  }
  return Handled::Redraw;
}

Handled choose_tool(OverlayViewState& state, AnnotationTool tool) {
  // Read before state.tool changes below, because the popup's toggle depends on whether the same
  // tool was pressed again.
  const std::optional<AnnotationTool> previous = state.tool;
  // Pressing Text while a draft is open must not end the typing, so the draft stays and only the
  // popup toggles.
  const bool keep_draft = tool == AnnotationTool::Text && previous == AnnotationTool::Text &&
                          state.text_draft.has_value();
  if (!keep_draft) {
    commit_text_draft(state);
    state.tool = tool;
    // The mosaic has no colour or stroke to choose, so it closes the popup instead of opening one.
    if (tool == AnnotationTool::Mosaic) {
      state.style_popup.reset();
      return Handled::Redraw;
    }
  }
  const StylePopupKind kind =
      tool == AnnotationTool::Text ? StylePopupKind::Text : StylePopupKind::Shape;
  // A second press on the current tool closes its popup; pressing another tool, or the same one
  // with the popup closed, opens the fitting popup.
  if (previous == tool && state.style_popup) {
    if (*state.style_popup == kind)
      state.style_popup.reset();
    else
      state.style_popup = kind;
  } else {
    state.style_popup = kind;
  }
  return Handled::Redraw;
}

Handled press_button(OverlayViewState& state, ToolbarAction action) {
  if (auto tool = tool_of(action))
    return choose_tool(state, *tool);
  switch (action) {
    case ToolbarAction::Undo:
    case ToolbarAction::Redo:
      state.style_popup.reset();
      // An open draft is dropped and not committed, so its text does not survive Undo or Redo.
      discard_text_draft(state);
      if (action == ToolbarAction::Undo)
        (void)state.history.undo();
      else
        (void)state.history.redo();
      return Handled::Redraw;
    case ToolbarAction::Reset:
      // Returns to the point before a selection was made. Colour, stroke width and font size are
      // kept for the next one.
      state.selection.reset();
      state.toolbar.reset();
      state.tool.reset();
      state.style_popup.reset();
      state.history.reset();
      discard_text_draft(state);
      return Handled::Redraw;
    case ToolbarAction::Cancel:
      finish(state.shared, {NativeScreenshotOverlayResponse::Cancelled{}});
      return Handled::Finished;
    case ToolbarAction::Confirm:
      // When confirm_state answers false the overlay stays open and is only redrawn.
      return confirm_state(state, false) ? Handled::Finished : Handled::Redraw;
    case ToolbarAction::Send:
      if (!state.allow_send)
        return Handled::Redraw;
      return confirm_state(state, true) ? Handled::Finished : Handled::Redraw;
    default:
      return Handled::Redraw;
  }
}

}  // namespace

void layout_toolbar(OverlayViewState& state, const Rect& s) {
  std::vector<ToolbarButton> buttons = toolbar_actions(state.allow_send);
  const auto n = static_cast<double>(buttons.size());
  // Ten buttons, for example, need 300 for the buttons, 16 for the margins and 72 for the gaps,
  // 388 in all.
  const double width = kButtonSize * n + 2 * kMargin + kButtonGap * std::max(n - 1, 0.0);
  const double view_width = state.bounds.width;
  const double view_height = state.bounds.height;
  // Placed under the selection if it fits, else above it. If there is no room above either, it
  // stays 8 points from the view's top and overlaps the selection.
  double y = s.y + s.height + kMargin;
  if (y + kToolbarHeight > view_height)
    y = std::max(s.y - kToolbarHeight - kMargin, kMargin);
  // Lines up with the selection's right edge but keeps 8 points from the view's sides; in a view
  // too narrow for it, the left margin wins.
  const double x = std::min(std::max(s.x + s.width - width, kMargin),
                            std::max(view_width - width - kMargin, kMargin));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    buttons[i].rect = {x + kMargin + (kButtonSize + kButtonGap) * static_cast<double>(i), y + 6,
                       kButtonSize, kButtonSize};
  }
  state.toolbar = std::move(buttons);
}

// Undoes the offsets of layout_toolbar, 8 points sideways and 6 up and down, so both must change
// together. It relies on the buttons being in order from left to right.
Rect toolbar_frame(const std::vector<ToolbarButton>& buttons) {
  if (buttons.empty())
    return {};
  const Rect& first = buttons.front().rect;
  const Rect& last = buttons.back().rect;
  const double x = first.x - kMargin;
  const double y = first.y - 6;
  return {x, y, last.x + last.width + kMargin - x, last.y + last.height + 6 - y};
}

// Works the popup out afresh from the state, with nothing cached. There is none unless a popup
// kind, a tool and a toolbar holding that tool's button are all present.
std::optional<StylePopupLayout> style_popup_layout(const OverlayViewState& state) {
  if (!state.style_popup || !state.tool || !state.toolbar || state.toolbar->empty())
    return std::nullopt;
  const std::vector<ToolbarButton>& buttons = *state.toolbar;
  const auto button = std::find_if(buttons.begin(), buttons.end(), [&](const ToolbarButton& b) {
    return b.action == action_of(*state.tool);
  });
  if (button == buttons.end())
    return std::nullopt;
  const double cx = button->rect.x + button->rect.width * 0.5;
  const double toolbar_top = buttons.front().rect.y - 6;
  const double toolbar_bottom = buttons.back().rect.y + buttons.back().rect.height + 6;
  const bool text = *state.style_popup == StylePopupKind::Text;
  // The image size divided by the scale gives the view's size in points; a scale below 1 counts as
  // 1.
  const double reference = std::max(state.scale, 1.0);
  const double vw = state.image_width / reference;
  const double vh = state.image_height / reference;
  const double width = std::min(text ? kTextPopupWidth : kShapePopupWidth, std::max(vw - 16, 1.0));

  StylePopupLayout layout;
  double y = toolbar_top - kMargin - kPopupHeight;
  // Above the toolbar is preferred; it goes below when its top would come closer than 8 points to
  // the view's top.
  layout.below = y < kMargin;
  if (layout.below)
    y = toolbar_bottom + kMargin;
  const double x =
      std::min(std::max(cx - width * 0.5, kMargin), std::max(vw - kMargin - width, kMargin));
  y = std::min(std::max(y, kMargin), std::max(vh - kMargin - kPopupHeight, kMargin));
  // Aims at the middle of the tool's button, but stays 8 points inside the frame when the view's
  // edge has pushed the popup sideways.
  layout.pointer_x = std::min(std::max(cx, x + kMargin), x + width - kMargin);
  layout.frame = {x, y, width, kPopupHeight};
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    layout.items.push_back({PopupItemKind::Color,
                            static_cast<double>(i),
                            {x + 7 + 27 * static_cast<double>(i), y + 7, 24, 24}});
  }
  if (text) {
    layout.items.push_back({PopupItemKind::FontDown, 0, {x + 174, y + 7, 24, 24}});
    layout.items.push_back({PopupItemKind::FontSize, 0, {x + 202, y + 7, 48, 24}});
    layout.items.push_back({PopupItemKind::FontUp, 0, {x + 254, y + 7, 24, 24}});
  } else {
    for (std::size_t j = 0; j < kStrokeWidths.size(); ++j) {
      layout.items.push_back({PopupItemKind::Stroke,
                              kStrokeWidths[j],
                              {x + 174 + 28 * static_cast<double>(j), y + 7, 24, 24}});
    }
  }
  return layout;
}

// The popup is tested before the toolbar because it is painted over it. Presses that hit neither
// close the popup and commit the draft before a new drag begins.
Handled mouse_down(OverlayViewState& state, Point p) {
  if (state.finished())
    return Handled::Nothing;
  if (auto popup = style_popup_layout(state)) {
    for (const StylePopupItem& item : popup->items) {
      if (contains(item.rect, p))
        return apply_popup_item(state, item);
    }
    // A press between the items is swallowed, so it does not start a drawing behind the popup.
    if (contains(popup->frame, p))
      return Handled::Redraw;
  }
  if (state.toolbar) {
    for (const ToolbarButton& button : *state.toolbar) {
      if (contains(button.rect, p))
        return press_button(state, button.action);
    }
  }
  state.style_popup.reset();
  commit_text_draft(state);
  if (state.selection && state.tool && contains(*state.selection, p)) {
    state.drawing = true;
    state.drag_start = state.drag_current = p;
    state.current_points = {p};
  } else {
    start_new_selection(state, p);
  }
  return Handled::Redraw;
}

Handled mouse_dragged(OverlayViewState& state, Point p) {
  if (state.finished())
    return Handled::Nothing;
  if (state.drawing) {
    // Drawing is held inside the selection, whereas the drag that makes a selection below uses the
    // pointer as it comes.
    p = clamp_into(p, state.selection);
    state.drag_current = p;
    if (state.tool == AnnotationTool::Brush)
      state.current_points.push_back(p);
    return Handled::Redraw;
  }
  if (state.selecting) {
    state.drag_current = p;
    const Point a = state.drag_start;
    const double width = std::abs(p.x - a.x);
    const double height = std::abs(p.y - a.y);
    // A drag without width or height has no selection yet, so the whole view stays dimmed.
    if (width == 0 || height == 0)
      state.selection.reset();
    else
      state.selection = Rect{std::min(a.x, p.x), std::min(a.y, p.y), width, height};
    state.toolbar.reset();
    return Handled::Redraw;
  }
  return Handled::Nothing;
}

Handled mouse_up(OverlayViewState& state, Point p) {
  if (state.finished())
    return Handled::Nothing;
  if (state.drawing) {
    state.drawing = false;
    p = clamp_into(p, state.selection);
    state.drag_current = p;
    // Adds the release point so that a brush stroke ends there; a plain click thus gives two
    // points.
    state.current_points.push_back(p);
    if (state.selection && state.tool) {
      const Point a = clamp_into(state.drag_start, *state.selection);
      if (*state.tool == AnnotationTool::Text) {
        state.marked_text.clear();
        // The text starts where the button was pressed, not where it was released, and takes the
        // style current at that moment.
        state.text_draft = TextDraft{"", palette_color(state.color_index), a, state.font_size};
      } else if (auto annotation = drag_annotation(state, *state.tool, a, p)) {
        state.history.push(std::move(*annotation));
      }
    }
    // Cleared only now, since drag_annotation has just read the points for a brush.
    state.current_points.clear();
    return Handled::Redraw;
  }
  if (state.selecting) {
    state.selecting = false;
    state.drag_current = p;
    const double dx = state.drag_start.x - p.x;
    const double dy = state.drag_start.y - p.y;
    // A click or a drag under 4 points on either side selects the whole view: 50 x 3 does, 50 x 4
    // makes a selection of its own.
    Rect selection{0, 0, state.bounds.width, state.bounds.height};
    if (dx != 0 && dy != 0 && std::abs(dx) >= kMinSelectionSide &&
        std::abs(dy) >= kMinSelectionSide) {
      selection = {std::min(state.drag_start.x, p.x), std::min(state.drag_start.y, p.y),
                   std::abs(dx), std::abs(dy)};
    }
    state.selection = selection;
    layout_toolbar(state, selection);
    return Handled::Redraw;
  }
  return Handled::Nothing;
}

Handled key_down(OverlayViewState& state, OverlayKey key) {
  if (state.finished())
    return Handled::Nothing;
  // While a draft is open even Return and Escape go to the text input, so they neither confirm nor
  // cancel the overlay here.
  if (state.text_draft)
    return Handled::ToTextInput;
  switch (key) {
    case OverlayKey::Return:
    case OverlayKey::KeypadEnter:
      return confirm_state(state, false) ? Handled::Finished : Handled::Redraw;
    case OverlayKey::Escape:
      // With a popup open Escape only closes it; it takes another press to cancel.
      if (!state.style_popup) {
        finish(state.shared, {NativeScreenshotOverlayResponse::Cancelled{}});
        return Handled::Finished;
      }
      state.style_popup.reset();
      return Handled::Redraw;
    case OverlayKey::Other:
      break;
  }
  return Handled::Nothing;
}

// Builds the annotation the running drag would make, for painting only; the history is left alone.
// The text tool has no preview, as drag_annotation answers nothing for it.
std::optional<ScreenshotAnnotation> pending_annotation(const OverlayViewState& state) {
  if (!state.drawing || state.current_points.empty() || !state.tool)
    return std::nullopt;
  Point a = state.drag_start;
  Point b = state.drag_current;
  if ((*state.tool == AnnotationTool::Rectangle || *state.tool == AnnotationTool::Mosaic) &&
      state.selection) {
    a = clamp_into(a, *state.selection);
    b = clamp_into(b, *state.selection);
  }
  return drag_annotation(state, *state.tool, a, b);
}

}  // namespace lumo::screenshot_overlay
