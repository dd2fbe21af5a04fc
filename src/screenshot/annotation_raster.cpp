/*
 * Draws a list of annotations into an RGBA image and lays out annotation text. The whole list is
 * validated first, then drawn in order, and the drawing helpers rely on that: they dereference
 * parsed colours and index path points without checking again. Lines, arrows and rectangles all
 * end up in draw_segment, which clips to the image and overwrites pixels; glyphs are blended, and
 * a mosaic averages whatever is already there. Text wrapping goes through AnnotationTextLayout
 * both when text is drawn and when its fit is tested, so the two agree on the line breaks.
 */
#include "screenshot/annotation_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lumo/text.h"

namespace lumo::screenshot {
namespace {

using screenshot_capture::RgbaImage;
using Point = ScreenshotAnnotationPoint;

constexpr double kFarEdgeTolerance = 0.001;
// Radians between the shaft and each wing, about 28.6 degrees.
constexpr double kArrowWingAngle = 0.5;

// Halves away from zero, clamped to the signed 32-bit range.
std::int64_t round_i32(double value) {
  // NaN would pass through the clamp, and converting it to an integer is undefined.
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);
  return static_cast<std::int64_t>(
      std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

ScreenshotCommandError invalid(std::string_view message) {
  return ScreenshotCommandError::make("invalidAnnotation", std::string(message));
}

// Both bounds are included; NaN and infinities are refused.
bool in_range(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

// A malformed sequence counts as one for each step the decoder takes over it.
std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count)
    (void)text::next_code_point(text, at);
  return count;
}

// The near corner must lie strictly inside the image, while the far edges may touch its border.
// Empty rectangles are refused.
bool valid_rect(const ScreenshotAnnotationRect& rect, double width, double height) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height) && rect.x >= 0 && rect.x < width && rect.y >= 0 &&
         rect.y < height && rect.width > 0 && rect.height > 0 &&
         rect.x + rect.width <= width + kFarEdgeTolerance &&
         rect.y + rect.height <= height + kFarEdgeTolerance;
}

// Running sums over the whole list, passed by reference through each validate call, so that many
// small annotations cannot exceed the total limits together.
struct Totals {
  std::size_t path_points = 0;
  std::size_t text_characters = 0;
};

Result<void, ScreenshotCommandError> validate(const ScreenshotAnnotation& annotation, double width,
                                              double height, Totals& totals) {
  return std::visit(
      [&](const auto& value) -> Result<void, ScreenshotCommandError> {
        using T = std::decay_t<decltype(value)>;
        // Arrow, Line and Brush share this branch through their common base.
        if constexpr (std::is_base_of_v<ScreenshotAnnotation::Path, T>) {
          // The running total counts this path before any other rule applies.
          totals.path_points += value.points.size();
          const bool ok = value.points.size() >= 2 && value.points.size() <= kMaxPathPoints &&
                          totals.path_points <= kMaxTotalPathPoints &&
                          std::all_of(value.points.begin(), value.points.end(),
                                      [&](const Point& p) {
                                        // Points may lie exactly on the far border, unlike the
                                        // origin of a rectangle or a text.
                                        return in_range(p.x, 0, width) && in_range(p.y, 0, height);
                                      }) &&
                          in_range(value.stroke_width, 1, 128) &&
                          parse_color(value.color).has_value();
          if (!ok)
            return fail(invalid("invalid screenshot annotation path"));
        } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Rectangle>) {
          if (!valid_rect(value.rect, width, height) || !in_range(value.stroke_width, 1, 128) ||
              !parse_color(value.color))
            return fail(invalid("invalid screenshot annotation rectangle"));
        } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Text>) {
          // The count covers the text as sent, including the outer white space that draw_text
          // trims away.
          const std::size_t characters = code_points(value.text);
          totals.text_characters += characters;
          const bool ok = std::isfinite(value.point.x) && std::isfinite(value.point.y) &&
                          value.point.x >= 0 && value.point.x < width && value.point.y >= 0 &&
                          value.point.y < height && !text::trim_unicode(value.text).empty() &&
                          characters <= kMaxTextCharacters &&
                          totals.text_characters <= kMaxTotalTextCharacters &&
                          parse_color(value.color).has_value() && in_range(value.font_size, 8, 128);
          if (!ok)
            return fail(invalid("invalid screenshot text annotation"));
        } else {
          if (!valid_rect(value.rect, width, height) || !in_range(value.block_size, 2, 128))
            return fail(invalid("invalid screenshot mosaic annotation"));
        }
        return {};
      },
      annotation.value);
}

// Needs a validated path: the colour must parse, and the arrow head reads the last two points.
void draw_path(RgbaImage& raster, const ScreenshotAnnotation::Path& path, bool arrow) {
  const Rgba color = *parse_color(path.color);
  // Neighbouring segments share an end point, and each ends in a full disc, so the joints come out
  // round without extra work.
  for (std::size_t i = 1; i < path.points.size(); ++i) {
    const auto& a = path.points[i - 1];
    const auto& b = path.points[i];
    draw_segment(raster, color, a.x, a.y, b.x, b.y, path.stroke_width);
  }
  if (!arrow)
    return;
  const Point& tip = path.points.back();
  const Point& prev = path.points[path.points.size() - 2];
  // When the last two points coincide there is no direction to take, and the head points right.
  const double angle =
      tip.x == prev.x && tip.y == prev.y ? 0.0 : std::atan2(tip.y - prev.y, tip.x - prev.x);
  // Wings are three times the stroke, but at least 24 pixels long: a stroke of 4 gives 24, a
  // stroke of 10 gives 30.
  const double wing = std::max(path.stroke_width, 8.0) * 3.0;
  // Each wing runs backwards from the tip. For a tip at (100, 50) pointing right with wings of 24,
  // they end near (78.9, 61.5) and (78.9, 38.5).
  for (const double side : {-kArrowWingAngle, kArrowWingAngle}) {
    draw_segment(raster, color, tip.x, tip.y, tip.x - wing * std::cos(angle + side),
                 tip.y - wing * std::sin(angle + side), path.stroke_width);
  }
}

// The stroke is centred on the edges, so about half of it falls outside the rectangle; what leaves
// the image is clipped by draw_segment.
void draw_rectangle(RgbaImage& raster, const ScreenshotAnnotation::Rectangle& rectangle) {
  const Rgba color = *parse_color(rectangle.color);
  const auto& r = rectangle.rect;
  const double right = r.x + r.width;
  const double bottom = r.y + r.height;
  const double w = rectangle.stroke_width;
  draw_segment(raster, color, r.x, r.y, right, r.y, w);
  draw_segment(raster, color, right, r.y, right, bottom, w);
  draw_segment(raster, color, right, bottom, r.x, bottom, w);
  draw_segment(raster, color, r.x, bottom, r.x, r.y, w);
}

void draw_mosaic(RgbaImage& raster, const ScreenshotAnnotation::Mosaic& mosaic) {
  // At least 2 after rounding, so the loops below always move on. A size of 2.5 becomes 3.
  const auto block = static_cast<std::uint32_t>(std::round(std::max(mosaic.block_size, 2.0)));
  const auto& r = mosaic.rect;
  const double width = raster.width;
  const double height = raster.height;
  // Partly covered pixels count as covered: x 10.2 with width 5 takes columns 10 to 15. The far
  // edge is cut at the image, which also absorbs the tolerance valid_rect allows.
  const auto x0 = static_cast<std::uint32_t>(std::floor(std::max(r.x, 0.0)));
  const auto x1 =
      std::max(static_cast<std::uint32_t>(std::ceil(std::min(r.x + r.width, width))), x0);
  const auto y0 = static_cast<std::uint32_t>(std::floor(std::max(r.y, 0.0)));
  const auto y1 =
      std::max(static_cast<std::uint32_t>(std::ceil(std::min(r.y + r.height, height))), y0);
  for (std::uint32_t top = y0; top < y1; top += block) {
    // Blocks start at the rectangle's corner, not at the image's, and those at the right and
    // bottom may be smaller. The average divides by the real pixel count for that reason.
    const std::uint32_t bottom = std::min(top + block, y1);
    for (std::uint32_t left = x0; left < x1; left += block) {
      const std::uint32_t right = std::min(left + block, x1);
      // Alpha is averaged along with the colours. The whole block is summed before any of it is
      // written, and no block reads another's pixels.
      std::array<std::uint64_t, 4> sum{};
      for (std::uint32_t y = top; y < bottom; ++y) {
        const std::uint8_t* p = raster.pixel(left, y);
        for (std::uint32_t x = left; x < right; ++x, p += 4) {
          for (int c = 0; c < 4; ++c)
            sum[c] += p[c];
        }
      }
      const std::uint64_t count = std::uint64_t{right - left} * (bottom - top);
      Rgba average{};
      for (int c = 0; c < 4; ++c)
        average[c] = static_cast<std::uint8_t>(sum[c] / count);
      for (std::uint32_t y = top; y < bottom; ++y) {
        std::uint8_t* p = raster.pixel(left, y);
        for (std::uint32_t x = left; x < right; ++x, p += 4)
          std::copy(average.begin(), average.end(), p);
      }
    }
  }
}

// Coverage serves as the opacity of the colour. Positions are signed because a glyph may start
// above or beside the image; such pixels are skipped one by one.
void blend_glyph(RgbaImage& raster, const RenderedGlyph& glyph, std::int64_t left, std::int64_t top,
                 Rgba color) {
  for (std::uint32_t row = 0; row < glyph.height; ++row) {
    const std::int64_t y = top + row;
    if (y < 0 || y >= raster.height)
      continue;
    for (std::uint32_t column = 0; column < glyph.width; ++column) {
      const std::int64_t x = left + column;
      const std::uint32_t a = glyph.coverage[std::size_t{row} * glyph.width + column];
      if (a == 0 || x < 0 || x >= raster.width)
        continue;
      std::uint8_t* p = raster.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      // Adding 127 rounds to the nearest value: 201 over 100 at coverage 128 is 150.7 and gives
      // 151, where plain division would give 150.
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>((color[c] * a + p[c] * (255 - a) + 127) / 255);
      // Alpha is only ever raised, so an opaque image stays opaque under the soft edges of a
      // glyph.
      p[3] = static_cast<std::uint8_t>(std::max<std::uint32_t>(p[3], a));
    }
  }
}

Result<void, ScreenshotCommandError> draw_text(RgbaImage& raster,
                                               const ScreenshotAnnotation::Text& annotation,
                                               const AnnotationFonts& fonts) {
  const std::string_view trimmed = text::trim_unicode(annotation.text);
  // Must come before fonts.front() and choose_face below, which would otherwise have no face to
  // give.
  if (fonts.empty()) {
    return fail(ScreenshotCommandError::make("invalidOutput",
                                             "no system font is available for screenshot text"));
  }
  const Rgba color = *parse_color(annotation.color);
  const std::int64_t x0 = round_i32(annotation.point.x);
  std::int64_t line_top = round_i32(annotation.point.y);
  const std::int64_t line_height = annotation_line_height(annotation.font_size);
  const auto pixel_size = static_cast<float>(annotation.font_size);
  // Glyphs stand on the line's baseline: its top plus the first face's ascender.
  const std::int64_t ascender = fonts.front()->ascender(pixel_size);
  // The room for a line runs from the text's own x to the right edge of the image. The breaks come
  // back as line feeds, so the loop below treats them like typed ones.
  const std::string wrapped = wrap_annotation_text(
      trimmed, static_cast<double>(raster.width) - annotation.point.x, annotation.font_size, fonts);
  std::int64_t pen = x0;
  for (std::size_t at = 0; at < wrapped.size();) {
    // Malformed input is drawn as the replacement character, the same one the wrapping measured.
    const auto c = text::next_code_point(wrapped, at).value_or(U'\uFFFD');
    if (c == U'\n') {
      line_top += line_height;
      // Later lines would start lower still, so the rest of the text is dropped.
      if (line_top >= raster.height)
        break;
      pen = x0;
      continue;
    }
    const FaceGlyph chosen = choose_face(fonts, c);
    const RenderedGlyph glyph = chosen.face->render(chosen.glyph, pixel_size);
    // A negative left bearing is ignored, so no glyph reaches back over the one before it. The top
    // row is the baseline minus the glyph's rise: line top 20, ascender 15 and top 12 give row 23.
    blend_glyph(raster, glyph, pen + std::max(glyph.left, 0), line_top + ascender - glyph.top,
                color);
    // The pen stays on whole pixels: an advance of 7.2 moves it by 8, and a zero advance still
    // moves it by 1.
    pen += std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(glyph.advance)), 1);
  }
  return {};
}

}  // namespace

// Accepts exactly '#' and six hex digits and always answers full opacity: "#102030" gives {16, 32,
// 48, 255}. There is no short form and no alpha.
std::optional<Rgba> parse_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#')
    return std::nullopt;
  Rgba out{0, 0, 0, 255};
  for (int channel = 0; channel < 3; ++channel) {
    const int high = text::hex_digit_value(text[1 + channel * 2]);
    const int low = text::hex_digit_value(text[2 + channel * 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    out[channel] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return out;
}

// Rounded up to whole pixels: a font size of 16 gives 21.6 and so 22.
std::int64_t annotation_line_height(double font_size) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(font_size * 1.35)), 1);
}

// Stamps a disc at steps along the segment, but collects the stamps as one span per row first and
// fills the spans at the end. Overlapping stamps then cost one write per pixel.
void draw_segment(RgbaImage& raster, Rgba color, double x0, double y0, double x1, double y1,
                  double stroke_width) {
  if (raster.width == 0 || raster.height == 0)
    return;
  // Half the stroke, rounded up: strokes of 3 and 4 both get a radius of 2, and the thinnest line
  // gets 1.
  const auto radius = static_cast<std::int64_t>(std::ceil(std::max(stroke_width, 1.0) * 0.5));
  // half[i]: the largest j with i² + j² ≤ r², the disc's reach on row offset i.
  std::vector<std::int64_t> half(static_cast<std::size_t>(radius) + 1);
  // The square root may land one off, so the two loops settle j in integers. A radius of 5 gives
  // 5, 4, 4, 4, 3, 0.
  for (std::int64_t i = 0; i <= radius; ++i) {
    std::int64_t j =
        static_cast<std::int64_t>(std::sqrt(static_cast<double>(radius * radius - i * i)));
    while (j * j > radius * radius - i * i)
      --j;
    while ((j + 1) * (j + 1) <= radius * radius - i * i)
      ++j;
    half[static_cast<std::size_t>(i)] = j;
  }
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  // One step per pixel of length, rounded up. The minimum of 1 keeps t defined for a segment of no
  // length, which draws a single disc.
  const auto steps =
      std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::sqrt(dx * dx + dy * dy))), 1);
  // Centres move monotonically, so the first and last stamps bound the rows.
  const std::int64_t first_row = round_i32(y0);
  const std::int64_t last_row = round_i32(y0 + dy);
  const std::int64_t top = std::max<std::int64_t>(std::min(first_row, last_row) - radius, 0);
  const std::int64_t bottom = std::min<std::int64_t>(std::max(first_row, last_row) + radius,
                                                     std::int64_t{raster.height} - 1);
  // The segment lies wholly above or below the image.
  if (top > bottom)
    return;
  // Per row, the stamps that reach it form one run whose discs overlap or touch (centres move
  // at most one pixel per step), so their union is a single span.
  const auto rows = static_cast<std::size_t>(bottom - top + 1);
  // The start values are an inverted span, so a row that no stamp reaches fails the left > right
  // test below.
  std::vector<std::int64_t> lo(rows, std::numeric_limits<std::int64_t>::max());
  std::vector<std::int64_t> hi(rows, std::numeric_limits<std::int64_t>::min());
  for (std::int64_t u = 0; u <= steps; ++u) {
    const double t = static_cast<double>(u) / static_cast<double>(steps);
    const std::int64_t cx = round_i32(x0 + dx * t);
    const std::int64_t cy = round_i32(y0 + dy * t);
    // Clipping the rows here keeps y - top inside the two vectors, while |y - cy| stays within the
    // radius and so inside half.
    const std::int64_t from = std::max(cy - radius, top);
    const std::int64_t to = std::min(cy + radius, bottom);
    for (std::int64_t y = from; y <= to; ++y) {
      const std::int64_t reach = half[static_cast<std::size_t>(std::abs(y - cy))];
      const auto row = static_cast<std::size_t>(y - top);
      lo[row] = std::min(lo[row], cx - reach);
      hi[row] = std::max(hi[row], cx + reach);
    }
  }
  const std::int64_t last_column = std::int64_t{raster.width} - 1;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::int64_t left = std::max<std::int64_t>(lo[row], 0);
    const std::int64_t right = std::min(hi[row], last_column);
    // Also true for a span that lies entirely to one side of the image.
    if (left > right)
      continue;
    std::uint8_t* p =
        raster.pixel(static_cast<std::uint32_t>(left),
                     static_cast<std::uint32_t>(top + static_cast<std::int64_t>(row)));
    // The pixel is replaced, alpha included, not blended.
    for (std::int64_t x = left; x <= right; ++x, p += 4)
      std::copy(color.begin(), color.end(), p);
  }
}

// An empty list succeeds without touching the image. An invalid one is refused before anything is
// drawn; after that only draw_text can fail, for want of a font, and the annotations before it are
// then already in the image.
Result<void, ScreenshotCommandError> apply_screenshot_annotations(
    RgbaImage& raster, const std::vector<ScreenshotAnnotation>& annotations,
    const AnnotationFonts& fonts) {
  if (annotations.empty())
    return {};
  if (annotations.size() > kMaxAnnotations)
    return fail(invalid("too many screenshot annotations"));
  const double width = raster.width;
  const double height = raster.height;
  Totals totals;
  for (const auto& annotation : annotations) {
    if (auto valid = validate(annotation, width, height, totals); !valid)
      return valid;
  }
  // Later annotations cover earlier ones, and a mosaic hides what was drawn under it but not what
  // follows.
  for (const auto& annotation : annotations) {
    const auto& value = annotation.value;
    if (const auto* arrow = std::get_if<ScreenshotAnnotation::Arrow>(&value)) {
      draw_path(raster, *arrow, true);
    } else if (const auto* line = std::get_if<ScreenshotAnnotation::Line>(&value)) {
      draw_path(raster, *line, false);
    } else if (const auto* brush = std::get_if<ScreenshotAnnotation::Brush>(&value)) {
      draw_path(raster, *brush, false);
    } else if (const auto* rectangle = std::get_if<ScreenshotAnnotation::Rectangle>(&value)) {
      draw_rectangle(raster, *rectangle);
    } else if (const auto* mosaic = std::get_if<ScreenshotAnnotation::Mosaic>(&value)) {
      draw_mosaic(raster, *mosaic);
    } else if (const auto* text = std::get_if<ScreenshotAnnotation::Text>(&value)) {
      if (auto drawn = draw_text(raster, *text, fonts); !drawn)
        return drawn;
    }
  }
  return {};
}

// Keeps a pointer to the font list, which must outlive the layout. When wrapping is impossible the
// object still counts the line feeds in the text.
AnnotationTextLayout::AnnotationTextLayout(double max_width, double font_size,
                                           const AnnotationFonts& fonts)
    : m_fonts(&fonts),
      m_max_width(max_width),
      m_font_size(font_size),
      m_wraps(max_width > 0 && std::isfinite(font_size) && !fonts.empty()) {
  // Measured advances are at least 1, so a negative value marks a character not measured yet.
  m_latin1_advances.fill(-1);
}

// Remembers each character's advance, so a repeated one skips the face search and the face's lock.
// Needs a non-empty font list; add calls it only when m_wraps is set.
double AnnotationTextLayout::advance(char32_t c) {
  double* known = nullptr;
  if (c < m_latin1_advances.size()) {
    known = &m_latin1_advances[c];
  } else {
    // Inserts the mark for a new character and leaves a known one alone.
    known = &m_other_advances.try_emplace(c, -1).first->second;
  }
  if (*known < 0) {
    const FaceGlyph chosen = choose_face(*m_fonts, c);
    *known = std::max(chosen.face->advance(chosen.glyph, static_cast<float>(m_font_size)), 1.0);
  }
  return *known;
}

// Takes the text one character at a time; true means that a line break belongs before this
// character.
bool AnnotationTextLayout::add(char32_t c) {
  m_ends_with_line_feed = c == U'\n';
  if (c == U'\n') {
    ++m_line_feeds;
    m_line_width = 0;
    return false;
  }
  if (!m_wraps)
    return false;
  const double width = advance(c);
  // The first character of a line never breaks, so one wider than the limit gets a line to itself
  // instead of breaking forever. With a limit of 25 and advances of 10, the third character would
  // reach 30 and starts the next line at width 10.
  const bool breaks = m_line_width > 0 && m_line_width + width > m_max_width;
  if (breaks) {
    ++m_line_feeds;
    m_line_width = 0;
  }
  m_line_width += width;
  return breaks;
}

// A line feed at the very end opens no further line: "a\nb" has 2 lines, "a\n" has 1, and empty
// text also counts as 1.
std::size_t AnnotationTextLayout::lines() const {
  return std::max<std::size_t>(m_line_feeds + 1 - (m_ends_with_line_feed ? 1 : 0), 1);
}

// Three lines at font size 16 need 3 × 22 = 66 pixels.
bool AnnotationTextLayout::fits_height(double max_height) const {
  return max_height >=
         static_cast<double>(annotation_line_height(m_font_size)) * static_cast<double>(lines());
}

std::string wrap_annotation_text(std::string_view text, double max_width, double font_size,
                                 const AnnotationFonts& fonts) {
  // Written as a negation so that a NaN width is caught too; the text then comes back unchanged.
  if (text.empty() || !(max_width > 0) || !std::isfinite(font_size) || fonts.empty())
    return std::string(text);
  AnnotationTextLayout layout(max_width, font_size, fonts);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const auto c = text::next_code_point(text, at);
    if (layout.add(c.value_or(U'\uFFFD')))
      out.push_back('\n');
    // The original bytes are copied, so a malformed sequence passes through as it was and only
    // line feeds are ever added.
    out.append(text.substr(start, at - start));
  }
  return out;
}

// Counts lines without building the wrapped string. With no fonts, only the line feeds in the text
// count towards the height.
bool annotation_text_fits_bounds(std::string_view text, double max_width, double max_height,
                                 double font_size, const AnnotationFonts& fonts) {
  if (!(max_width > 0) || !(max_height > 0))
    return false;
  AnnotationTextLayout layout(max_width, font_size, fonts);
  for (std::size_t at = 0; at < text.size();)
    (void)layout.add(text::next_code_point(text, at).value_or(U'\uFFFD'));
  return layout.fits_height(max_height);
}

}  // namespace lumo::screenshot
