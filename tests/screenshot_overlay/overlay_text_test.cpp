// Typing into a draft with the real fit (the system's annotation faces, DejaVu on the test
// machine): limits, skipped controls, composition, ranges in UTF-16 units, and committing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "lumo/text.h"
#include "overlay_test_support.h"
#include "screenshot/annotation_raster.h"
#include "screenshot_overlay/overlay_text.h"

namespace lumo::screenshot_overlay {
namespace {

// A state with an open draft at `point`, optionally inside `selection`.
OverlayViewState drafting(std::string text, std::optional<Rect> selection = std::nullopt,
                          Point point = {0, 0}) {
  // Only the selection and the draft are set up. There is no image or response channel behind this
  // state, so it suits the text functions and not the handlers that finish a call.
  OverlayViewState state;
  state.selection = selection;
  state.text_draft = TextDraft{std::move(text), "#ff3b30", point, 18};
  return state;
}

TEST(AppendTextDraft, LimitsAndSkippedCharacters) {
  struct Case {
    const char* name;
    std::string draft;
    std::string typed;
    std::string expected;
  };
  // The limit is 512 characters: at 511 the "a" still enters and the "b" is refused. Control
  // characters are skipped without ending the insertion, so "a\tb\nc" keeps all three letters,
  // while an invalid byte becomes U+FFFD. The DEL case is split into two literals because a "b"
  // right after \x7f would be read as another hex digit.
  const Case cases[] = {
      {"511 + ab", std::string(511, 'x'), "ab", std::string(511, 'x') + "a"},
      {"512 full", std::string(512, 'x'), "ab", std::string(512, 'x')},
      {"controls", "", "a\tb\nc", "abc"},
      {"next line U+0085", "", "\u0085", ""},
      {"DEL and C1", "",
       "a\x7f"
       "b\u009f",
       "ab"},
      {"invalid bytes", "", "a\xff", "a\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayViewState state = drafting(c.draft);
    insert_text(state, c.typed);
    EXPECT_EQ(state.text_draft->text, c.expected);
  }
  OverlayViewState none;
  // Without a draft the text is dropped; typing does not open one.
  insert_text(none, "dropped");
  EXPECT_FALSE(none.text_draft);
}

TEST(AppendTextDraft, StopsAtTheFirstCharacterThatDoesNotFitTheSelection) {
  // 100 points wide, the draft 10 from the left edge; one line high.
  const Rect selection{0, 0, 100, 25};
  OverlayViewState state = drafting("", selection, {10, 0});
  // The closing "i" is narrower than a "w" and might still fit after a "w" was refused. Its
  // absence below shows that insertion stops there instead of skipping ahead.
  insert_text(state, std::string(60, 'w') + "i");
  const std::string& text = state.text_draft->text;
  ASSERT_FALSE(text.empty());
  ASSERT_LT(text.size(), 60U);
  EXPECT_EQ(text, std::string(text.size(), 'w'));  // nothing after the first refusal
  // The room is 100 − 10 = 90 points, counted from the draft's own position. The kept text fits
  // and one more "w" does not, which pins the limit from both sides.
  EXPECT_TRUE(screenshot::annotation_text_fits_bounds(text, 90, 25, 18));
  EXPECT_FALSE(screenshot::annotation_text_fits_bounds(text + "w", 90, 25, 18));
}

// Over several wrapped lines, one commit and the same text typed a character at a time (up to
// the first one refused) give the same draft: the longest beginning of the text that still fits,
// by the rasteriser's own wrap.
TEST(AppendTextDraft, OneCommitAndCharacterByCharacterTypingKeepTheSameFittingText) {
  const Rect selection{0, 0, 120, 75};  // three lines of 25 at 18 points
  std::string typed;
  for (int i = 0; i < 200; ++i)
    typed += (i % 5 == 4) ? " " : (i % 3 == 0 ? "\u4F60" : "w");
  OverlayViewState at_once = drafting("", selection, {20, 0});
  insert_text(at_once, typed);
  OverlayViewState one_by_one = drafting("", selection, {20, 0});
  for (std::size_t at = 0; at < typed.size();) {
    // next_code_point moves `at` past one character, so the slice below is always whole. Single
    // bytes would be taken as invalid input and replaced.
    const std::size_t start = at;
    (void)text::next_code_point(typed, at);
    const std::size_t before = one_by_one.text_draft->text.size();
    insert_text(one_by_one, typed.substr(start, at - start));
    // An unchanged length means the character was refused. Typing must end here, because a
    // narrower character later on might be accepted and the two drafts would differ.
    if (one_by_one.text_draft->text.size() == before)
      break;
  }
  const std::string& text = at_once.text_draft->text;
  EXPECT_EQ(one_by_one.text_draft->text, text);
  // Some text must have been left over; otherwise the step to the next character below would start
  // at the end of the string.
  ASSERT_LT(text.size(), typed.size());
  ASSERT_EQ(typed.compare(0, text.size(), text), 0);
  EXPECT_TRUE(screenshot::annotation_text_fits_bounds(text, 100, 75, 18));
  // Taking exactly one more character must overflow, which shows that the kept text is the longest
  // beginning that fits and not merely one that fits.
  std::size_t next = text.size();
  (void)text::next_code_point(typed, next);
  EXPECT_FALSE(screenshot::annotation_text_fits_bounds(typed.substr(0, next), 100, 75, 18));
  const std::string wrapped = screenshot::wrap_annotation_text(text, 100, 18);
  // Two line breaks make three lines, so the full height of 75 was used.
  EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n'), 2);
}

TEST(Composition, MarkedTextIsReplacedByTheInsertion) {
  OverlayViewState state = drafting("");
  EXPECT_TRUE(set_marked_text(state, "ni"));
  // The marked text sits after the draft, which is empty here, so its range starts at 0.
  EXPECT_EQ(marked_range(state), (TextRange{0, 2}));
  insert_text(state, "\u4F60");
  EXPECT_EQ(state.marked_text, "");
  EXPECT_EQ(state.text_draft->text, "\u4F60");

  OverlayViewState none;
  none.marked_text = "old";
  EXPECT_FALSE(set_marked_text(none, "x"));
  // The call is refused for want of a draft, yet it still clears the stale marked text.
  EXPECT_EQ(none.marked_text, "");
  EXPECT_EQ(selected_range(none), (TextRange{0, 0}));
  // Having no marked text is told by the location kNotFound, whereas the selected range answers an
  // ordinary 0, 0.
  EXPECT_EQ(marked_range(none), (TextRange{kNotFound, 0}));

  OverlayViewState unmark = drafting("a");
  set_marked_text(unmark, "bc");
  // Ending the composition keeps its text: "bc" joins the draft's "a".
  unmark_text(unmark);
  EXPECT_EQ(unmark.text_draft->text, "abc");
}

TEST(Ranges, CountUtf16UnitsAndBackspaceRemovesWholeCharacters) {
  OverlayViewState state = drafting("a\U0001F600");
  set_marked_text(state, "b");
  // The emoji is a surrogate pair, so the draft counts 1 + 2 = 3 units. The marked "b" starts at 3
  // and the caret follows it at 4.
  EXPECT_EQ(marked_range(state), (TextRange{3, 1}));
  EXPECT_EQ(selected_range(state), (TextRange{4, 0}));
  // The first backspace shortens the marked text and leaves the draft alone. Only the next one
  // reaches the draft, where it removes all four UTF-8 bytes of the emoji.
  do_text_command(state, TextCommand::DeleteBackward);
  EXPECT_EQ(state.marked_text, "");
  do_text_command(state, TextCommand::DeleteBackward);
  EXPECT_EQ(state.text_draft->text, "a");
  EXPECT_EQ(text_cursor_rect(drafting("", std::nullopt, {200, 300})), (Rect{200, 300, 1, 20}));
}

TEST(CommitTextDraft, TrimsOuterSpaceOnlyAndSkipsEmptyText) {
  OverlayViewState state = drafting("  Hi  there ");
  // A redo entry is planted so the test can tell whether committing clears the redo stack.
  state.history.redo_stack.push_back({ScreenshotAnnotation::Line{}});
  do_text_command(state, TextCommand::InsertNewline);
  ASSERT_EQ(state.history.items.size(), 1U);
  EXPECT_EQ(std::get<ScreenshotAnnotation::Text>(state.history.items[0].value).text, "Hi  there");
  EXPECT_TRUE(state.history.redo_stack.empty());

  // Only spaces remain to be trimmed, so nothing is added to the history. The redo entry has to
  // survive, since nothing new was drawn.
  OverlayViewState blank = drafting("   ");
  blank.history.redo_stack.push_back({ScreenshotAnnotation::Line{}});
  do_text_command(blank, TextCommand::InsertNewline);
  EXPECT_FALSE(blank.text_draft);
  EXPECT_TRUE(blank.history.items.empty());
  EXPECT_EQ(blank.history.redo_stack.size(), 1U);

  // Cancelling discards the draft even though it holds text that could be committed.
  OverlayViewState escaped = drafting("kept?");
  do_text_command(escaped, TextCommand::CancelOperation);
  EXPECT_FALSE(escaped.text_draft);
  EXPECT_TRUE(escaped.history.items.empty());

  // Marked text still composing joins the annotation.
  OverlayViewState composing = drafting("ab");
  set_marked_text(composing, "c");
  commit_text_draft(composing);
  EXPECT_EQ(std::get<ScreenshotAnnotation::Text>(composing.history.items[0].value).text, "abc");
}

}  // namespace
}  // namespace lumo::screenshot_overlay
