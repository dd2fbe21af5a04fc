// What the pointer and the keys do to a view's state: selecting a region, the toolbar and the
// style popup, drawing annotations, the history, confirming and cancelling. Every handler is a
// function of the state and one input; the view redraws when it answers Redraw.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "screenshot_overlay/overlay_state.h"

namespace lumo::screenshot_overlay {

enum class Handled : std::uint8_t {
  Nothing,      // no change, no redraw
  Redraw,       // the state changed
  Finished,     // the overlay finished: the windows are closing and the state may be gone
  ToTextInput,  // a text draft is open: the key belongs to text input
};

inline constexpr double kToolbarHeight = 42;
inline constexpr double kPopupHeight = 38;

// Lays the toolbar out for `selection` in a view of `bounds` and stores it.
void layout_toolbar(OverlayViewState& state, const Rect& selection);
// The toolbar's outer rectangle, derived from its first and last buttons.
[[nodiscard]] Rect toolbar_frame(const std::vector<ToolbarButton>& buttons);

enum class PopupItemKind : std::uint8_t { Color, Stroke, FontDown, FontSize, FontUp };

struct StylePopupItem {
  PopupItemKind kind = PopupItemKind::Color;
  double value = 0;  // palette index, or stroke width
  Rect rect;
  bool operator==(const StylePopupItem&) const = default;
};

struct StylePopupLayout {
  std::vector<StylePopupItem> items;
  Rect frame;
  double pointer_x = 0;
  bool below = false;
};

// The open popup's geometry; nothing when no popup is open or its tool has no button.
[[nodiscard]] std::optional<StylePopupLayout> style_popup_layout(const OverlayViewState& state);

Handled mouse_down(OverlayViewState& state, Point p);
Handled mouse_dragged(OverlayViewState& state, Point p);
Handled mouse_up(OverlayViewState& state, Point p);

enum class OverlayKey : std::uint8_t { Return, KeypadEnter, Escape, Other };
Handled key_down(OverlayViewState& state, OverlayKey key);

// The annotation a release at the state's current drag point would make (the live preview);
// nothing for the text tool or without a tool.
[[nodiscard]] std::optional<ScreenshotAnnotation> pending_annotation(const OverlayViewState& state);

}  // namespace lumo::screenshot_overlay
