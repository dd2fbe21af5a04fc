/*
 * Edits the text draft held in OverlayViewState and the composition that follows it. Typed,
 * inserted and composed text goes through `accepted`, which drops control characters and cuts at
 * the character limit and the selection's edges. A composition stays in `marked_text` until it is
 * inserted, joined to the draft or discarded; committing the draft moves its trimmed text into the
 * history as an annotation. Text is stored as UTF-8, while the reported ranges are counted in
 * UTF-16 units.
 */
#include "screenshot_overlay/overlay_text.h"

#include <optional>
#include <utility>

#include "lumo/text.h"
#include "screenshot/annotation_raster.h"

namespace lumo::screenshot_overlay {
namespace {

// Counts code points, so a letter with a separate combining accent is two. The loop relies on the
// decoder moving `at` forward.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count)
    (void)text::next_code_point(text, at);
  return count;
}

// "a" followed by U+1F600 gives 1 + 2 = 3, since code points above U+FFFF take a surrogate pair.
std::uint64_t utf16_length(std::string_view text) {
  std::uint64_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text::next_code_point(text, at).value_or(U'\uFFFD');
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

// Encodes as UTF-8: U+20AC takes the three-byte branch and gives E2 82 AC. The caller passes a
// valid code point; nothing here checks it.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Removes the last whole character.
void pop_character(std::string& text) {
  // UTF-8 characters vary in width, so the scan from the front leaves `last` at the start of the
  // final one. Empty text stays empty.
  std::size_t last = 0;
  for (std::size_t at = 0; at < text.size();) {
    last = at;
    (void)text::next_code_point(text, at);
  }
  text.erase(last);
}

// The characters of `text` that may follow `prefix` in the draft: the rejected ones skipped, up
// to `allowance` of them, and with a selection only while the whole still fits. The prefix is
// laid out once and each character is added to that layout, so a long commit costs one pass.
std::string accepted(const OverlayViewState& state, std::string_view prefix, std::string_view text,
                     std::size_t allowance) {
  const TextDraft& draft = *state.text_draft;
  std::string added;
  if (allowance == 0)
    return added;
  std::optional<screenshot::AnnotationTextLayout> layout;
  double max_height = 0;
  if (state.selection) {
    const Rect& s = *state.selection;
    // A selection at x 100, 300 wide, with the draft at x 250 leaves 150 to wrap in.
    const double max_width = s.x + s.width - draft.point.x;
    max_height = s.y + s.height - draft.point.y;
    // Written as negations so that a NaN size is turned away too.
    if (!(max_width > 0) || !(max_height > 0))
      return added;
    layout.emplace(max_width, draft.font_size);
    for (std::size_t at = 0; at < prefix.size();)
      (void)layout->add(text::next_code_point(prefix, at).value_or(U'\uFFFD'));
  }
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text::next_code_point(text, at).value_or(U'\uFFFD');
    // Skipped characters use up no allowance: an "a", a newline and a "b" add "ab" and cost two.
    if (is_rejected_character(c))
      continue;
    if (layout) {
      (void)layout->add(c);
      // The first character that overflows ends the run, even if a later one would fit.
      if (!layout->fits_height(max_height))
        break;
    }
    append_code_point(added, c);
    if (--allowance == 0)
      break;
  }
  return added;
}

}  // namespace

void append_text_draft(OverlayViewState& state, std::string_view text) {
  if (!state.text_draft)
    return;
  const std::size_t count = characters(state.text_draft->text);
  if (count >= kMaxDraftCharacters)
    return;
  // With 510 characters in the draft and five typed, the allowance is 2 and the rest is dropped.
  state.text_draft->text += accepted(state, state.text_draft->text, text::utf8_lossy_per_byte(text),
                                     kMaxDraftCharacters - count);
}

void insert_text(OverlayViewState& state, std::string_view text) {
  state.marked_text.clear();
  append_text_draft(state, text);
}

bool set_marked_text(OverlayViewState& state, std::string_view text) {
  if (!state.text_draft) {
    state.marked_text.clear();
    return false;
  }
  const std::size_t count = characters(state.text_draft->text);
  state.marked_text = count < kMaxDraftCharacters
                          ? accepted(state, state.text_draft->text, text::utf8_lossy_per_byte(text),
                                     kMaxDraftCharacters - count)
                          : std::string();
  return true;
}

void unmark_text(OverlayViewState& state) {
  // Emptied before appending, and the text then passes the limits once more.
  const std::string marked = std::exchange(state.marked_text, std::string());
  append_text_draft(state, marked);
}

bool has_marked_text(const OverlayViewState& state) {
  return !state.marked_text.empty();
}

void commit_text_draft(OverlayViewState& state) {
  // Joined first, so text still being composed becomes part of the annotation.
  unmark_text(state);
  if (!state.text_draft)
    return;
  TextDraft draft = std::move(*state.text_draft);
  // Cleared before the emptiness test, so a draft of only white space vanishes without a history
  // entry.
  state.text_draft.reset();
  const std::string_view trimmed = text::trim_unicode(draft.text);
  if (trimmed.empty())
    return;
  state.history.push(ScreenshotAnnotation{ScreenshotAnnotation::Text{
      {draft.point.x, draft.point.y}, std::string(trimmed), draft.color, draft.font_size}});
}

void discard_text_draft(OverlayViewState& state) {
  state.text_draft.reset();
  state.marked_text.clear();
}

TextRange marked_range(const OverlayViewState& state) {
  if (state.marked_text.empty())
    return {kNotFound, 0};
  const std::uint64_t draft = state.text_draft ? utf16_length(state.text_draft->text) : 0;
  return {draft, utf16_length(state.marked_text)};
}

// The caret, an empty range behind the composition: draft "ab" with U+1F600 marked gives a marked
// range of {2, 2} and {4, 0} here.
TextRange selected_range(const OverlayViewState& state) {
  const std::uint64_t draft = state.text_draft ? utf16_length(state.text_draft->text) : 0;
  return {draft + utf16_length(state.marked_text), 0};
}

void do_text_command(OverlayViewState& state, TextCommand command) {
  switch (command) {
    case TextCommand::InsertNewline:
      commit_text_draft(state);
      break;
    case TextCommand::CancelOperation:
      discard_text_draft(state);
      break;
    case TextCommand::DeleteBackward:
      // Backspace shortens the composition first and reaches the draft text only when there is
      // none.
      if (!state.marked_text.empty())
        pop_character(state.marked_text);
      else if (state.text_draft && !state.text_draft->text.empty())
        pop_character(state.text_draft->text);
      break;
    case TextCommand::Other:
      break;
  }
}

Rect text_cursor_rect(const OverlayViewState& state) {
  const Point at = state.text_draft ? state.text_draft->point : Point{};
  return {at.x, at.y, 1, 20};
}

}  // namespace lumo::screenshot_overlay
