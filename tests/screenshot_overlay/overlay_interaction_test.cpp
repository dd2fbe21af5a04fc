// The view state and its handlers without a display: history, toolbar and popup geometry, and
// gesture sequences from press to response.
#include <gtest/gtest.h>

#include <variant>

#include "overlay_test_support.h"
#include "screenshot_overlay/overlay_interaction.h"
#include "screenshot_overlay/overlay_text.h"

namespace lumo::screenshot_overlay {
namespace {

using screenshot::NativeScreenshotOverlayAction;
using testing_support::make_view;

ScreenshotAnnotation arrow(double x) {
  return {ScreenshotAnnotation::Arrow{{{{x, 0}, {x + 1, 1}}, "#ff3b30", 2}}};
}

// Press, drag through `via`, release.
Handled drag(OverlayViewState& state, Point from, std::vector<Point> via, Point to) {
  mouse_down(state, from);
  for (Point p : via)
    mouse_dragged(state, p);
  mouse_dragged(state, to);
  return mouse_up(state, to);
}

Point center(const Rect& r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}

Handled press(OverlayViewState& state, ToolbarAction action) {
  for (const ToolbarButton& b : *state.toolbar) {
    if (b.action == action)
      return mouse_down(state, center(b.rect));
  }
  ADD_FAILURE() << "no button " << static_cast<int>(action);
  return Handled::Nothing;
}

TEST(AnnotationHistory, UndoRedoResetAndPushEmptyingRedo) {
  AnnotationHistory history;
  EXPECT_FALSE(history.undo());
  EXPECT_FALSE(history.redo());
  for (double x : {1.0, 2.0, 3.0})
    history.push(arrow(x));
  EXPECT_EQ(history.undo(), arrow(3));
  EXPECT_EQ(history.undo(), arrow(2));
  EXPECT_EQ(history.redo(), arrow(2));
  history.push(arrow(9));
  EXPECT_EQ(history.items, (std::vector{arrow(1), arrow(2), arrow(9)}));
  EXPECT_TRUE(history.redo_stack.empty());
  history.reset();
  EXPECT_TRUE(history.items.empty());
}

TEST(ToolbarActions, ElevenOrTwelveButtonsInCodeOrder) {
  const auto without = toolbar_actions(false);
  const auto with = toolbar_actions(true);
  ASSERT_EQ(without.size(), 11U);
  ASSERT_EQ(with.size(), 12U);
  EXPECT_EQ(with.back().glyph, "\u27A4");
  EXPECT_EQ(with.back().action, ToolbarAction::Send);
  for (const auto& b : without)
    EXPECT_NE(b.glyph, "\u27A4");
  EXPECT_EQ(with[0].glyph, "\u2197");
  EXPECT_EQ(with[10].glyph, "\u2713");
}

TEST(ToolbarLayout, PlacesTheToolbarBesideTheSelection) {
  struct Case {
    const char* name;
    Point from, to;
    bool allow_send;
    double x, y;
  };
  const Case cases[] = {
      // A click: the whole view, no room below, above clamped to 8.
      {"click", {500, 500}, {500, 500}, true, 1440 - 464 - 8, 8},
      {"click without send", {5, 5}, {5, 5}, false, 1440 - 426 - 8, 8},
      // Room below: 8 under the selection, right-aligned with it.
      {"below", {600, 100}, {1100, 300}, true, 1100 - 464, 308},
      // 30 points from the bottom: above, at top − 50.
      {"above", {600, 400}, {1100, 870}, true, 1100 - 464, 350},
      // At the left edge, narrower than the toolbar.
      {"left edge", {0, 100}, {100, 200}, true, 8, 208},
      // A 100 × 3.5 drag: one side under 4 → the whole view.
      {"thin drag", {100, 100}, {200, 103.5}, true, 1440 - 464 - 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = make_view(1440, 900, 1.0, c.allow_send);
    drag(view.state, c.from, {}, c.to);
    ASSERT_TRUE(view.state.toolbar);
    const Rect& first = view.state.toolbar->front().rect;
    EXPECT_DOUBLE_EQ(first.x - 8, c.x);
    EXPECT_DOUBLE_EQ(first.y - 6, c.y);
    EXPECT_FALSE(view.state.tool);
  }
  auto view = make_view(1440, 900);
  drag(view.state, {300, 300}, {}, {300, 300});
  EXPECT_EQ(view.state.selection, (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(toolbar_frame(*view.state.toolbar), (Rect{968, 8, 464, 42}));
  EXPECT_EQ(view.state.toolbar->at(3).rect, (Rect{968 + 8 + 38 * 3, 14, 30, 30}));
}

TEST(StylePopup, ToggledByItsToolPlacedAboveOrBelow) {
  auto view = make_view(1440, 900);
  OverlayViewState& s = view.state;
  drag(s, {100, 100}, {}, {900, 600});  // toolbar at y 608: popup above it
  EXPECT_FALSE(style_popup_layout(s));
  press(s, ToolbarAction::Rectangle);
  EXPECT_EQ(s.style_popup, StylePopupKind::Shape);
  auto above = style_popup_layout(s);
  ASSERT_TRUE(above);
  EXPECT_FALSE(above->below);
  EXPECT_DOUBLE_EQ(above->frame.y, 608 - 8 - 38);
  EXPECT_DOUBLE_EQ(above->frame.width, 289);
  EXPECT_EQ(above->items.size(), 10U);
  press(s, ToolbarAction::Rectangle);
  EXPECT_FALSE(s.style_popup);
  press(s, ToolbarAction::Arrow);
  EXPECT_EQ(s.style_popup, StylePopupKind::Shape);
  press(s, ToolbarAction::Mosaic);
  EXPECT_FALSE(s.style_popup);
  press(s, ToolbarAction::Text);
  EXPECT_EQ(s.style_popup, StylePopupKind::Text);

  // The whole view selected: the toolbar at the top, the popup 8 below it.
  auto top = make_view(1440, 900);
  drag(top.state, {5, 5}, {}, {5, 5});
  press(top.state, ToolbarAction::Brush);
  auto below = style_popup_layout(top.state);
  ASSERT_TRUE(below);
  EXPECT_TRUE(below->below);
  EXPECT_DOUBLE_EQ(below->frame.y, 8 + 42 + 8);
  EXPECT_GE(below->pointer_x, below->frame.x + 8);
  EXPECT_LE(below->pointer_x, below->frame.x + below->frame.width - 8);
}

TEST(StylePopup, ItemsChangeTheStyleWithinTheirBounds) {
  auto view = make_view(1440, 900);
  OverlayViewState& s = view.state;
  drag(s, {100, 100}, {}, {900, 600});
  press(s, ToolbarAction::Text);
  auto item = [&s](PopupItemKind kind, double value = 0) {
    const auto layout = style_popup_layout(s);
    if (!layout) {
      ADD_FAILURE() << "no popup";
      return Point{};
    }
    for (const auto& i : layout->items) {
      if (i.kind == kind && i.value == value)
        return center(i.rect);
    }
    ADD_FAILURE();
    return Point{};
  };
  for (int i = 0; i < 3; ++i)
    mouse_down(s, item(PopupItemKind::FontDown));
  EXPECT_EQ(s.font_size, 12);
  mouse_down(s, item(PopupItemKind::FontDown));
  EXPECT_EQ(s.font_size, 12);
  for (int i = 0; i < 40; ++i)
    mouse_down(s, item(PopupItemKind::FontUp));
  EXPECT_EQ(s.font_size, 72);
  EXPECT_EQ(s.style_popup, StylePopupKind::Text);  // the popup stays open

  // Typing: a swatch recolours the draft at once.
  drag(s, {200, 200}, {}, {200, 200});
  ASSERT_TRUE(s.text_draft);
  EXPECT_EQ(s.text_draft->point, (Point{200, 200}));
  EXPECT_FALSE(s.style_popup);    // a press on the canvas closes it
  press(s, ToolbarAction::Text);  // reopens the popup, keeps the draft
  ASSERT_TRUE(s.text_draft);
  EXPECT_EQ(s.style_popup, StylePopupKind::Text);
  mouse_down(s, item(PopupItemKind::Color, 3));
  EXPECT_EQ(s.text_draft->color, "#0a84ff");
  EXPECT_EQ(s.text_draft->font_size, 72);

  press(s, ToolbarAction::Line);  // commits nothing (empty draft), opens the shape popup
  EXPECT_FALSE(s.text_draft);
  mouse_down(s, item(PopupItemKind::Stroke, 6));
  EXPECT_EQ(s.stroke_width, 6);
}

TEST(Gestures, DrawingUndoRedoAndNewSelections) {
  auto view = make_view(1440, 900);
  OverlayViewState& s = view.state;
  drag(s, {100, 100}, {}, {500, 400});
  press(s, ToolbarAction::Arrow);
  press(s, ToolbarAction::Arrow);  // closes the popup
  for (double x : {150.0, 200.0, 250.0})
    drag(s, {x, 150}, {}, {x + 20, 170});
  press(s, ToolbarAction::Undo);
  press(s, ToolbarAction::Undo);
  press(s, ToolbarAction::Line);
  press(s, ToolbarAction::Line);
  drag(s, {300, 300}, {}, {320, 320});
  ASSERT_EQ(s.history.items.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<ScreenshotAnnotation::Arrow>(s.history.items[0].value));
  EXPECT_TRUE(std::holds_alternative<ScreenshotAnnotation::Line>(s.history.items[1].value));
  EXPECT_TRUE(s.history.redo_stack.empty());

  // A brush drag leaving the selection is clamped point by point, the release point included.
  press(s, ToolbarAction::Brush);
  drag(s, {200, 200}, {{50, 250}, {600, 300}}, {700, 450});
  const auto& brush = std::get<ScreenshotAnnotation::Brush>(s.history.items.back().value);
  const std::vector<screenshot::ScreenshotAnnotationPoint> expected = {
      {200, 200}, {100, 250}, {500, 300}, {500, 400}, {500, 400}};
  EXPECT_EQ(brush.points, expected);

  // A click with the rectangle tool at the far corner: a 1 × 1 rectangle.
  press(s, ToolbarAction::Rectangle);
  drag(s, {500, 400}, {}, {500, 400});
  EXPECT_EQ(std::get<ScreenshotAnnotation::Rectangle>(s.history.items.back().value).rect,
            (screenshot::ScreenshotAnnotationRect{500, 400, 1, 1}));

  // Undo with a draft open discards it, then undoes.
  press(s, ToolbarAction::Text);
  drag(s, {300, 300}, {}, {300, 300});
  insert_text(s, "typed");
  const std::size_t before = s.history.items.size();
  press(s, ToolbarAction::Undo);
  EXPECT_FALSE(s.text_draft);
  EXPECT_EQ(s.history.items.size(), before - 1);

  // A press inside the selection with no tool starts a new selection and drops everything.
  press(s, ToolbarAction::Reset);
  EXPECT_FALSE(s.selection);
  drag(s, {100, 100}, {}, {500, 400});
  press(s, ToolbarAction::Arrow);
  drag(s, {150, 150}, {}, {170, 170});
  s.tool.reset();
  mouse_down(s, {200, 200});
  EXPECT_TRUE(s.selecting);
  EXPECT_FALSE(s.selection);
  EXPECT_TRUE(s.history.items.empty());
}

TEST(Gestures, KeysConfirmAndCancel) {
  // Return with no selection does nothing; with one, "preview" even when send is offered.
  auto view = make_view(1440, 900, 2.0, true);
  EXPECT_EQ(key_down(view.state, OverlayKey::Return), Handled::Redraw);
  drag(view.state, {10, 10}, {}, {110, 60});
  EXPECT_EQ(key_down(view.state, OverlayKey::Other), Handled::Nothing);
  EXPECT_EQ(key_down(view.state, OverlayKey::KeypadEnter), Handled::Finished);
  auto response = view.receiver.receive();
  ASSERT_TRUE(response);
  const auto& confirmed = std::get<NativeScreenshotOverlayResponse::Confirmed>(response->value);
  EXPECT_EQ(confirmed.action, NativeScreenshotOverlayAction::Preview);
  EXPECT_EQ(confirmed.rect, (screenshot::ScreenshotSelectionRect{20, 20, 200, 100}));
  // Finished: every handler does nothing.
  EXPECT_EQ(mouse_down(view.state, {1, 1}), Handled::Nothing);

  // Escape with a popup open closes it; the second Escape cancels.
  auto escape = make_view(1440, 900);
  drag(escape.state, {10, 10}, {}, {110, 60});
  press(escape.state, ToolbarAction::Rectangle);
  EXPECT_EQ(key_down(escape.state, OverlayKey::Escape), Handled::Redraw);
  EXPECT_FALSE(escape.state.style_popup);
  EXPECT_EQ(key_down(escape.state, OverlayKey::Escape), Handled::Finished);
  response = escape.receiver.receive();
  ASSERT_TRUE(response);
  EXPECT_TRUE(std::holds_alternative<NativeScreenshotOverlayResponse::Cancelled>(response->value));

  // With a draft the keys belong to text input.
  auto typing = make_view(1440, 900);
  drag(typing.state, {10, 10}, {}, {110, 60});
  press(typing.state, ToolbarAction::Text);
  drag(typing.state, {20, 20}, {}, {20, 20});
  EXPECT_EQ(key_down(typing.state, OverlayKey::Escape), Handled::ToTextInput);

  // The send button answers "send".
  auto send = make_view(1440, 900);
  drag(send.state, {10, 10}, {}, {110, 60});
  EXPECT_EQ(press(send.state, ToolbarAction::Send), Handled::Finished);
  response = send.receiver.receive();
  EXPECT_EQ(std::get<NativeScreenshotOverlayResponse::Confirmed>(response->value).action,
            NativeScreenshotOverlayAction::Send);
}

}  // namespace
}  // namespace lumo::screenshot_overlay
