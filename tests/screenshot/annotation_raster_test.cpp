/*
 * Checks the drawing of annotations onto an RGBA image: validation, strokes, mosaic, arrows,
 * rectangles and text. Most tests build a small white image, apply annotations or draw one
 * segment, and then compare pixels with positions worked out by hand. Strokes are also compared
 * with a slow reference that stamps discs one by one. Text tests need the DejaVu font from its
 * system folder, which is loaded once and shared. Validation results are turned into strings so
 * that a table can compare code and message together.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "fake_display_source.h"
#include "screenshot/annotation_raster.h"

namespace lumo::screenshot {
namespace {

using screenshot_capture::RgbaImage;
using testing::solid_image;
using A = ScreenshotAnnotation;

constexpr Rgba kWhite{255, 255, 255, 255};
// The same colour as the "#ff0000" used for strokes below, so drawn pixels can be found by an
// exact match.
constexpr Rgba kRed{255, 0, 0, 255};

const AnnotationFonts& dejavu() {
  // Loaded at the first call and shared by all tests. If the file can't be loaded the list is
  // empty, and drawing text then fails with the missing-font error.
  static const AnnotationFonts fonts = [] {
    AnnotationFonts out;
    if (auto face = AnnotationFace::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
      out.push_back(face);
    return out;
  }();
  return fonts;
}

Rgba at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Matches all four channels exactly, so a pixel blended with the background would not be counted.
// That suits strokes, which are expected to be solid.
std::set<std::pair<int, int>> pixels_of(const RgbaImage& image, Rgba colour) {
  std::set<std::pair<int, int>> out;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (at(image, x, y) == colour)
        out.insert({static_cast<int>(x), static_cast<int>(y)});
  return out;
}

A path(std::vector<ScreenshotAnnotationPoint> points, double width = 2,
       std::string colour = "#ff0000") {
  return A{A::Line{{std::move(points), std::move(colour), width}}};
}

A text(double x, double y, std::string content, double size = 20) {
  return A{A::Text{{x, y}, std::move(content), "#000000", size}};
}

// Gives "ok" or the code and message joined by " / ". The default size of 100 by 50 supplies the W
// and H that the validation table speaks of.
std::string apply_error(std::vector<A> annotations, std::uint32_t w = 100, std::uint32_t h = 50,
                        const AnnotationFonts& fonts = dejavu()) {
  RgbaImage image = solid_image(w, h, kWhite);
  auto done = apply_screenshot_annotations(image, annotations, fonts);
  return done ? std::string("ok") : done.error().code + " / " + done.error().message;
}

TEST(AnnotationRasterTest, ValidationTable) {
  const std::string path_error = "invalidAnnotation / invalid screenshot annotation path";
  const std::string rect_error = "invalidAnnotation / invalid screenshot annotation rectangle";
  const std::string text_error = "invalidAnnotation / invalid screenshot text annotation";
  const std::string mosaic_error = "invalidAnnotation / invalid screenshot mosaic annotation";
  auto rect = [](double x, double y, double w, double h, double stroke = 2) {
    return A{A::Rectangle{{x, y, w, h}, "#00ff00", stroke}};
  };
  auto mosaic = [](double x, double y, double w, double h, double block) {
    return A{A::Mosaic{{x, y, w, h}, block}};
  };
  struct Case {
    const char* name;
    std::vector<A> annotations;
    std::string expected;
  };
  // Points and rectangles differ at the far edge. A point may lie on W but 100.0005 is refused,
  // while a rectangle's far side may pass W by 0.001. A rectangle or text must still start inside:
  // x = W or y = H fails. Text length is counted before trimming, so 599 spaces and one letter are
  // too long although one letter would remain.
  const std::vector<Case> cases = {
      {"one point", {path({{1, 1}})}, path_error},
      {"two points", {path({{1, 1}, {2, 2}})}, "ok"},
      {"point on the far edges", {path({{100, 50}, {0, 0}})}, "ok"},
      {"point past W", {path({{100.0005, 1}, {0, 0}})}, path_error},
      {"stroke 1, 128 pass", {path({{1, 1}, {2, 2}}, 1), path({{1, 1}, {2, 2}}, 128)}, "ok"},
      {"stroke 0.5", {path({{1, 1}, {2, 2}}, 0.5)}, path_error},
      {"stroke 128.5", {path({{1, 1}, {2, 2}}, 128.5)}, path_error},
      {"upper-case colour", {path({{1, 1}, {2, 2}}, 2, "#ABCDEF")}, "ok"},
      {"three digits", {path({{1, 1}, {2, 2}}, 2, "#abc")}, path_error},
      {"no hash", {path({{1, 1}, {2, 2}}, 2, "abcdef")}, path_error},
      {"leading space", {path({{1, 1}, {2, 2}}, 2, " #abcdef")}, path_error},
      {"eight digits", {path({{1, 1}, {2, 2}}, 2, "#abcdef00")}, path_error},
      {"NaN point", {path({{std::nan(""), 1}, {2, 2}})}, path_error},
      {"rect to W + 0.001", {rect(0, 0, 100.001, 10)}, "ok"},
      {"rect to W + 0.002", {rect(0, 0, 100.002, 10)}, rect_error},
      {"rect at x = W", {rect(100, 0, 1, 1)}, rect_error},
      {"rect width 0", {rect(0, 0, 0, 1)}, rect_error},
      {"text of 513", {text(1, 1, std::string(513, 'a'))}, text_error},
      {"text of 600, short trimmed", {text(1, 1, std::string(599, ' ') + "a")}, text_error},
      {"text of spaces", {text(1, 1, "   ")}, text_error},
      {"font 7.9", {text(1, 1, "a", 7.9)}, text_error},
      {"font 8", {text(1, 1, "a", 8)}, "ok"},
      {"text at y = H", {text(1, 50, "a")}, text_error},
      {"block 1.9", {mosaic(0, 0, 5, 5, 1.9)}, mosaic_error},
      {"block 2", {mosaic(0, 0, 5, 5, 2)}, "ok"},
      {"first failure wins", {rect(100, 0, 1, 1), path({{1, 1}})}, rect_error},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply_error(c.annotations), c.expected) << c.name;

  // Running totals: 1024 annotations pass, 1025 fail before any is looked at; eight texts of
  // 512 characters pass and a ninth fails whatever its length.
  EXPECT_EQ(apply_error(std::vector<A>(1024, path({{1, 1}, {2, 2}}))), "ok");
  // Each of these paths has one point and would be refused on its own. Getting the count error
  // instead shows that the number is checked first.
  EXPECT_EQ(apply_error(std::vector<A>(1025, path({{1, 1}}))),
            "invalidAnnotation / too many screenshot annotations");
  // Eight times 512 is 4096 characters, the total allowed in one call. The ninth text is valid by
  // itself and fails only through the sum.
  std::vector<A> texts(8, text(1, 1, std::string(512, 'a')));
  EXPECT_EQ(apply_error(texts), "ok");
  texts.push_back(text(1, 1, "a"));
  EXPECT_EQ(apply_error(texts), text_error);
  // 200000 points in all: two full paths pass, one more point fails.
  std::vector<ScreenshotAnnotationPoint> many(100000, {1, 1});
  EXPECT_EQ(apply_error({path(many), path(many)}), "ok");
  // The last path has two points because a path with one would fail for its own length and prove
  // nothing about the total.
  EXPECT_EQ(apply_error({path(many), path(many), path({{1, 1}, {2, 2}})}), path_error);
}

// Start and end are the same point, which must still leave one stamp. Widths 1 and 2 both give
// radius 1, and the disc i² + j² ≤ 1 is the centre with its four neighbours.
TEST(AnnotationRasterTest, ThinStrokesStampAFivePixelPlus) {
  for (double width : {1.0, 2.0}) {
    RgbaImage image = solid_image(9, 9, kWhite);
    draw_segment(image, kRed, 4, 4, 4, 4, width);
    const std::set<std::pair<int, int>> plus = {{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}};
    EXPECT_EQ(pixels_of(image, kRed), plus) << width;
  }
}

// The stamps as the definition states them: a disc of radius r at every rounded step.
std::set<std::pair<int, int>> reference_stamps(int w, int h, double x0, double y0, double x1,
                                               double y1, double stroke) {
  // Half the stroke rounded up, with strokes below 1 treated as 1: a stroke of 1 gives radius 1,
  // and 3 gives 2.
  const auto r = static_cast<int>(std::ceil(std::max(stroke, 1.0) * 0.5));
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  // One step for each pixel of length, rounded up. From (0, 0) to (3, 4) the length is 5, so u
  // runs from 0 to 5. The minimum of 1 keeps the division below from dividing by zero when both
  // ends coincide.
  const auto steps = std::max<int>(static_cast<int>(std::ceil(std::sqrt(dx * dx + dy * dy))), 1);
  std::set<std::pair<int, int>> out;
  for (int u = 0; u <= steps; ++u) {
    const double t = static_cast<double>(u) / steps;
    // The centre is rounded before the disc is laid around it. On the segment from (0, 0) to (3,
    // 4), step 1 lies at (0.6, 0.8) and stamps around (1, 1).
    const int cx = static_cast<int>(std::round(x0 + dx * t));
    const int cy = static_cast<int>(std::round(y0 + dy * t));
    for (int i = -r; i <= r; ++i)
      for (int j = -r; j <= r; ++j)
        if (i * i + j * j <= r * r && cx + j >= 0 && cx + j < w && cy + i >= 0 && cy + i < h)
          out.insert({cx + j, cy + i});
  }
  return out;
}

TEST(AnnotationRasterTest, SpansCoverExactlyTheStampedDiscs) {
  // The seed is fixed so that a failing trial comes back on the next run.
  std::mt19937 random(20261215);
  // The range goes past the 80 by 70 image on every side, so that segments partly or wholly
  // outside test the clipping too.
  std::uniform_real_distribution<double> coordinate(-20, 100);
  std::uniform_real_distribution<double> stroke(1, 24);
  for (int trial = 0; trial < 80; ++trial) {
    const double x0 = coordinate(random), y0 = coordinate(random);
    const double x1 = coordinate(random), y1 = coordinate(random);
    // Every tenth trial uses the thinnest stroke, which the random range would almost never hit
    // exactly.
    const double width = trial % 10 == 0 ? 1.0 : stroke(random);
    RgbaImage image = solid_image(80, 70, kWhite);
    draw_segment(image, kRed, x0, y0, x1, y1, width);
    ASSERT_EQ(pixels_of(image, kRed), reference_stamps(80, 70, x0, y0, x1, y1, width))
        << x0 << "," << y0 << " -> " << x1 << "," << y1 << " w " << width;
  }
}

// Red rises with x and green with y, so a block's average tells which columns and rows went into
// it. Blue is constant, and alpha changes at x = 5, inside the second block, to show that it is
// averaged like the colours.
TEST(AnnotationRasterTest, MosaicAveragesBlocksCutAtTheFarEdges) {
  RgbaImage image = solid_image(10, 10, kWhite);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) {
      auto* p = image.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 10);
      p[1] = static_cast<std::uint8_t>(y * 10);
      p[2] = 7;
      p[3] = static_cast<std::uint8_t>(x < 5 ? 255 : 0);
    }
  ASSERT_TRUE(apply_screenshot_annotations(image, {A{A::Mosaic{{0, 0, 10, 10}, 4}}}, dejavu()));
  // Columns 0-3, 4-7, 8-9: mean x 1.5, 5.5, 8.5 → 15, 55, 85; the same along y.
  EXPECT_EQ(at(image, 0, 0), (Rgba{15, 15, 7, 255}));
  EXPECT_EQ(at(image, 7, 3), (Rgba{55, 15, 7, 63}));  // alpha (4 × 255 + 12 × 0) / 16
  // The corner block is only 2 by 2 and is divided by its own 4 pixels, not by 16: columns 80 and
  // 90 average to 85.
  EXPECT_EQ(at(image, 9, 9), (Rgba{85, 85, 7, 0}));
  // Opposite corners of the block over columns 4-7 and rows 8-9, which must have become one
  // colour.
  EXPECT_EQ(at(image, 4, 8), at(image, 7, 9));

  // A region smaller than the block: its one pixel is averaged with itself and keeps its value,
  // and the white around it isn't mixed in.
  RgbaImage single = solid_image(3, 3, kWhite);
  single.pixel(1, 1)[0] = 9;
  ASSERT_TRUE(apply_screenshot_annotations(single, {A{A::Mosaic{{1, 1, 1, 1}, 2}}}, dejavu()));
  EXPECT_EQ(at(single, 1, 1), (Rgba{9, 255, 255, 255}));

  RgbaImage blocks = solid_image(6, 3, kWhite);
  blocks.pixel(0, 0)[0] = 0;  // 2.5 → blocks of 3: the first block averages with this pixel
  ASSERT_TRUE(apply_screenshot_annotations(blocks, {A{A::Mosaic{{0, 0, 6, 3}, 2.5}}}, dejavu()));
  // One black and eight white pixels: 2040 / 9, cut to 226. Column 3 starts the next block and
  // stays 255, which would not hold for blocks of 2 or a region taken as one block.
  EXPECT_EQ(at(blocks, 2, 2)[0], (255 * 8) / 9);
  EXPECT_EQ(at(blocks, 3, 0)[0], 255);
}

// With no length there is no direction to take from the points, and the arrow is drawn as if it
// pointed right.
TEST(AnnotationRasterTest, ArrowWithCoincidentPointsPointsBothWingsLeft) {
  RgbaImage image = solid_image(100, 60, kWhite);
  ASSERT_TRUE(apply_screenshot_annotations(
      image, {A{A::Arrow{{{{60, 30}, {60, 30}}, "#ff0000", 1}}}}, dejavu()));
  const auto red = pixels_of(image, kRed);
  // Wings of length 24 at ±0.5 rad from angle 0, back towards the left.
  EXPECT_TRUE(red.contains({60 - 21, 30 - 12}));
  EXPECT_TRUE(red.contains({60 - 21, 30 + 12}));
  // The stroke's radius is 1, so nothing may lie further right than one pixel past the tip at 60.
  for (const auto& [x, y] : red)
    EXPECT_LE(x, 61);
}

TEST(AnnotationRasterTest, RectanglesAreOutlinesOnly) {
  RgbaImage image = solid_image(40, 40, kWhite);
  ASSERT_TRUE(apply_screenshot_annotations(image, {A{A::Rectangle{{5, 5, 30, 20}, "#ff0000", 2}}},
                                           dejavu()));
  // The far corner is origin plus size: (5 + 30, 5 + 20) = (35, 25). The stroke's radius of 1
  // covers rows 24 to 26 at the bottom, so row 27 is white again, as is the middle.
  EXPECT_EQ(at(image, 5, 5), kRed);
  EXPECT_EQ(at(image, 35, 25), kRed);
  EXPECT_EQ(at(image, 20, 5), kRed);
  EXPECT_EQ(at(image, 20, 15), kWhite);
  EXPECT_EQ(at(image, 20, 27), kWhite);
}

// Bottom row (largest y) holding ink in columns [from, to).
int ink_bottom(const RgbaImage& image, int from, int to) {
  // Stays -1 when the columns hold no ink, which the caller tests for. Rows are read from the top,
  // so the last one found is the lowest.
  int bottom = -1;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (int x = from; x < to; ++x)
      if (at(image, static_cast<std::uint32_t>(x), y)[0] < 128)
        bottom = static_cast<int>(y);
  return bottom;
}

TEST(AnnotationRasterTest, GlyphsStandOnTheBaseline) {
  // Stops here when the font is missing, since front() on an empty list further down is undefined.
  ASSERT_FALSE(dejavu().empty());
  RgbaImage image = solid_image(120, 80, kWhite);
  ASSERT_TRUE(apply_screenshot_annotations(image, {text(4, 10, "A.", 40)}, dejavu()));
  // "A" takes about 27 pixels at size 40; the dot follows it.
  const int a_bottom = ink_bottom(image, 0, 30);
  const int dot_bottom = ink_bottom(image, 30, 60);
  ASSERT_GT(a_bottom, 0);
  EXPECT_NEAR(dot_bottom, a_bottom, 1);
  // The text's y is the top of its line, and the baseline lies one ascender below it. The last
  // inked row is the one just above the baseline, hence the minus 1 in the next check.
  const int baseline = 10 + dejavu().front()->ascender(40);
  EXPECT_NEAR(a_bottom, baseline - 1, 1);

  // "H" has no part below the baseline, so every pixel from that row down must be untouched.
  RgbaImage h = solid_image(60, 80, kWhite);
  ASSERT_TRUE(apply_screenshot_annotations(h, {text(4, 10, "H", 40)}, dejavu()));
  for (std::uint32_t y = static_cast<std::uint32_t>(baseline); y < 80; ++y)
    for (std::uint32_t x = 0; x < 60; ++x)
      ASSERT_EQ(at(h, x, y), kWhite) << x << "," << y;
}

TEST(AnnotationRasterTest, TextStopsAtTheImageBottomAndWrapsToTheRightEdge) {
  RgbaImage image = solid_image(60, 30, kWhite);
  // Many wrapped lines: drawing stops at the first line whose top reaches H.
  ASSERT_TRUE(
      apply_screenshot_annotations(image, {text(50, 5, std::string(40, 'W'), 20)}, dejavu()));
  EXPECT_NE(pixels_of(image, kWhite).size(), 60u * 30u);

  const std::string wrapped = wrap_annotation_text("abcdef", 20, 20, dejavu());
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
  // Taking the breaks out must give back the input, which shows that wrapping only adds breaks and
  // loses no character.
  std::string joined = wrapped;
  std::erase(joined, '\n');
  EXPECT_EQ(joined, "abcdef");
  // A character wider than the width stands alone on its line.
  EXPECT_EQ(wrap_annotation_text("WW", 1, 20, dejavu()), "W\nW");
  EXPECT_EQ(wrap_annotation_text("a\nb", 1000, 20, dejavu()), "a\nb");
  // A width of 0 or a size that isn't a number gives nothing to measure against, and the text
  // comes back unchanged.
  EXPECT_EQ(wrap_annotation_text("abc", 0, 20, dejavu()), "abc");
  EXPECT_EQ(wrap_annotation_text("abc", 10, std::nan(""), dejavu()), "abc");

  const double line = static_cast<double>(annotation_line_height(20));  // 27
  EXPECT_EQ(line, 27);
  // The height is exactly one line. A break at the very end doesn't count as a second line, while
  // "a\nb" needs 54 and doesn't fit in 27. With a width of 0 even the short text is refused.
  EXPECT_TRUE(annotation_text_fits_bounds("ab", 1000, line, 20, dejavu()));
  EXPECT_TRUE(annotation_text_fits_bounds("ab\n", 1000, line, 20, dejavu()));
  EXPECT_FALSE(annotation_text_fits_bounds("a\nb", 1000, line, 20, dejavu()));
  EXPECT_FALSE(annotation_text_fits_bounds("ab", 0, line, 20, dejavu()));
}

TEST(AnnotationRasterTest, WithoutFontsTextFailsAndWrappingLeavesTextAlone) {
  const AnnotationFonts none;
  // The annotation itself is valid, so the code is invalidOutput and not invalidAnnotation.
  EXPECT_EQ(apply_error({text(1, 1, "hello")}, 100, 50, none),
            "invalidOutput / no system font is available for screenshot text");
  EXPECT_EQ(wrap_annotation_text("hello world", 5, 20, none), "hello world");
  // Digits of either case are read: 0a is 10, Ff is 255 and 10 is 16. Alpha isn't part of the
  // string and is set to 255.
  EXPECT_EQ(parse_color("#0aFf10"), (Rgba{10, 255, 16, 255}));
}

}  // namespace
}  // namespace lumo::screenshot
