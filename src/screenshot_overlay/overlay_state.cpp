/*
 * Builds the toolbar's button list and moves annotations between the drawn list and the redo
 * stack.
 */
#include "screenshot_overlay/overlay_state.h"

#include "screenshot_overlay/overlay_shared.h"

namespace lumo::screenshot_overlay {

std::vector<ToolbarButton> toolbar_actions(bool allow_send) {
  std::vector<ToolbarButton> buttons;
  // Send has the last glyph, so leaving it out means stopping one short; the index doubles as the
  // action's value.
  const std::size_t count = allow_send ? kToolbarGlyphs.size() : kToolbarGlyphs.size() - 1;
  buttons.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    buttons.push_back({static_cast<ToolbarAction>(i), std::string(kToolbarGlyphs[i]), Rect{}});
  }
  return buttons;
}

std::optional<ScreenshotAnnotation> AnnotationHistory::undo() {
  if (items.empty())
    return std::nullopt;
  ScreenshotAnnotation moved = std::move(items.back());
  items.pop_back();
  redo_stack.push_back(moved);
  return moved;
}

std::optional<ScreenshotAnnotation> AnnotationHistory::redo() {
  if (redo_stack.empty())
    return std::nullopt;
  ScreenshotAnnotation moved = std::move(redo_stack.back());
  redo_stack.pop_back();
  // Appending directly, not through push, keeps the rest of the redo stack for further redos.
  items.push_back(moved);
  return moved;
}

void AnnotationHistory::reset() {
  items.clear();
  redo_stack.clear();
}

void AnnotationHistory::push(ScreenshotAnnotation annotation) {
  items.push_back(std::move(annotation));
  redo_stack.clear();
}

bool OverlayViewState::finished() const {
  // A state without shared counts as unfinished.
  return shared != nullptr && shared->finished.load();
}

}  // namespace lumo::screenshot_overlay
