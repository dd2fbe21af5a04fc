// Typing into a view's text draft, with input-method composition (the marked text, shown after
// the draft text). The draft keeps at most 512 characters and, with a selection, only what fits
// from its point to the selection's right and bottom edges; control characters are skipped.
// Ranges count UTF-16 code units, as input methods do.
#pragma once

#include <cstdint>
#include <string_view>

#include "screenshot_overlay/overlay_state.h"

namespace lumo::screenshot_overlay {

inline constexpr std::size_t kMaxDraftCharacters = 512;

// U+0000–U+001F, U+007F and U+0080–U+009F never enter a draft.
[[nodiscard]] constexpr bool is_rejected_character(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Adds the characters of `text` that pass the limits; nothing without a draft.
void append_text_draft(OverlayViewState& state, std::string_view text);
// What the input method finally inserts: replaces the composition. `text` may hold invalid
// UTF-8 (each bad byte reads as U+FFFD).
void insert_text(OverlayViewState& state, std::string_view text);
// A new composition; without a draft it is emptied. Whether the view needs redrawing.
bool set_marked_text(OverlayViewState& state, std::string_view text);
// The composition joins the draft text.
void unmark_text(OverlayViewState& state);
[[nodiscard]] bool has_marked_text(const OverlayViewState& state);

// The draft, with its composition, as a text annotation when its trimmed text is not empty.
void commit_text_draft(OverlayViewState& state);
// Discards the draft and the composition.
void discard_text_draft(OverlayViewState& state);

struct TextRange {
  std::uint64_t location = 0;
  std::uint64_t length = 0;
  bool operator==(const TextRange&) const = default;
};
inline constexpr std::uint64_t kNotFound = 9223372036854775807ULL;

[[nodiscard]] TextRange marked_range(const OverlayViewState& state);
[[nodiscard]] TextRange selected_range(const OverlayViewState& state);

// The editing commands a key gives when the input method leaves it unconsumed.
enum class TextCommand : std::uint8_t { InsertNewline, CancelOperation, DeleteBackward, Other };
void do_text_command(OverlayViewState& state, TextCommand command);

// Where the input method's candidate window goes, in view points: the draft's point, 1 × 20.
[[nodiscard]] Rect text_cursor_rect(const OverlayViewState& state);

}  // namespace lumo::screenshot_overlay
