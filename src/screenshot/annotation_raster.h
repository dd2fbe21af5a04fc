// Burns screenshot annotations into an RGBA raster, and measures annotation text.
//
// Annotations are checked against fixed limits first (nothing is drawn when one fails), then
// drawn in list order: opaque strokes of stamped discs, arrow heads, rectangle outlines, mosaic
// blocks and text blended by glyph coverage. Coordinates are pixels of the raster, y down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lumo/result.h"
#include "screenshot/annotation_fonts.h"
#include "screenshot/screenshot_records.h"
#include "screenshot_capture/rgba_image.h"

namespace lumo::screenshot {

using Rgba = std::array<std::uint8_t, 4>;

inline constexpr std::size_t kMaxAnnotations = 1024;
inline constexpr std::size_t kMaxPathPoints = 100000;
inline constexpr std::size_t kMaxTotalPathPoints = 200000;
inline constexpr std::size_t kMaxTextCharacters = 512;
inline constexpr std::size_t kMaxTotalTextCharacters = 4096;

// Validates every annotation, then draws them onto `raster`. On failure the raster may hold
// some of the annotations (a text with no font to draw it): callers discard it then.
Result<void, ScreenshotCommandError> apply_screenshot_annotations(
    screenshot_capture::RgbaImage& raster, const std::vector<ScreenshotAnnotation>& annotations,
    const AnnotationFonts& fonts = system_annotation_fonts());

// Greedy line breaking, one character at a time, as wrapped text is drawn: a line feed goes
// before a character when its line already holds something and the character's advance would
// pass `max_width`. Without a positive width, a finite font size or a font, only the text's own
// line feeds break lines. Adding a character costs the same however long the text is.
class AnnotationTextLayout {
 public:
  AnnotationTextLayout(double max_width, double font_size,
                       const AnnotationFonts& fonts = system_annotation_fonts());
  // Takes the next character; whether a line feed goes before it.
  bool add(char32_t c);
  // The lines so far, at least one; an empty last line after a line feed does not count.
  [[nodiscard]] std::size_t lines() const;
  // Whether the lines so far fit `max_height`.
  [[nodiscard]] bool fits_height(double max_height) const;

 private:
  double advance(char32_t c);

  const AnnotationFonts* m_fonts;
  double m_max_width;
  double m_font_size;
  bool m_wraps;
  double m_line_width = 0;
  std::size_t m_line_feeds = 0;
  bool m_ends_with_line_feed = false;
  // Advances this layout has looked up: Latin-1 by code point (negative: not yet), the rest by
  // character.
  std::array<double, 256> m_latin1_advances;
  std::unordered_map<char32_t, double> m_other_advances;
};

// The text with line feeds inserted wherever the next character would pass `max_width`.
[[nodiscard]] std::string wrap_annotation_text(
    std::string_view text, double max_width, double font_size,
    const AnnotationFonts& fonts = system_annotation_fonts());

// Whether the wrapped text's lines fit `max_height`.
[[nodiscard]] bool annotation_text_fits_bounds(
    std::string_view text, double max_width, double max_height, double font_size,
    const AnnotationFonts& fonts = system_annotation_fonts());

// max(ceil(font_size × 1.35), 1).
[[nodiscard]] std::int64_t annotation_line_height(double font_size);

// "#rrggbb" (either case) as an opaque pixel; nothing for any other text.
[[nodiscard]] std::optional<Rgba> parse_color(std::string_view text);

// Every pixel of the discs of radius ceil(max(stroke_width, 1) / 2) stamped at the
// max(ceil(length), 1) + 1 rounded points from (x0, y0) to (x1, y1), set to `color`; found row
// by row as spans, pixels outside the raster skipped.
void draw_segment(screenshot_capture::RgbaImage& raster, Rgba color, double x0, double y0,
                  double x1, double y1, double stroke_width);

}  // namespace lumo::screenshot
