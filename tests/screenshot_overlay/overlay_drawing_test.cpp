// The overlay painted onto offscreen cairo surfaces, probed pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "overlay_test_support.h"
#include "screenshot_overlay/overlay_drawing.h"
#include "screenshot_overlay/overlay_interaction.h"

namespace lumo::screenshot_overlay {
namespace {

using testing_support::make_view;

// Paints overlay states onto offscreen cairo image surfaces and checks the resulting pixels
// against colours worked out by hand. Each drawing test builds a view with make_view, edits its
// state (selection, history, draft, shared flag), then constructs a Canvas, which paints once in
// its constructor and is only read afterwards. A state changed later therefore needs a new Canvas.
// Probes take device pixels or points, which coincide at scale 1. The last test skips the overlay
// and reads the words of the capture surface directly.
struct Pixel {
  int r, g, b;
};

class Canvas {
 public:
  // A surface of the view's size at `device` pixels per point; `predimmed` paints with the
  // capture's dimmed copy.
  Canvas(const OverlayViewState& state, double device = 1.0, bool predimmed = false)
      : m_device(device),
        m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                             static_cast<int>(state.bounds.width * device),
                                             static_cast<int>(state.bounds.height * device))) {
    // Both source surfaces are needed only while painting, so they can end with the constructor;
    // m_surface keeps the result.
    CairoSurface capture = capture_surface(state.image);
    // With a null dimmed surface, draw_overlay has to do the dimming itself while it draws.
    CairoSurface dimmed = predimmed ? dimmed_surface(capture.get()) : nullptr;
    cairo_t* cr = cairo_create(m_surface.get());
    // The overlay is laid out in points, so the context is scaled before drawing: at device 2,
    // point (10, 10) lands on pixel (20, 20).
    cairo_scale(cr, device, device);
    draw_overlay(cr, state, capture.get(), dimmed.get());
    cairo_destroy(cr);
    // Cairo requires a flush before the surface's memory is read directly, as at() does.
    cairo_surface_flush(m_surface.get());
  }
  // The device pixel at (x, y).
  [[nodiscard]] Pixel at(int x, int y) const {
    // There is no bounds check, so x and y must lie within the surface.
    const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
    // Rows are stepped by cairo's stride in bytes, which may exceed width * 4.
    const int stride = cairo_image_surface_get_stride(m_surface.get());
    // Each pixel is one native-endian 32-bit word with alpha in the top byte, then red, green and
    // blue. Alpha is dropped, so a transparent pixel reads the same as opaque black.
    const auto v = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
            static_cast<int>(v & 0xff)};
  }
  [[nodiscard]] Pixel at_point(double x, double y) const {
    // The cast truncates, picking the pixel that contains the point: 10.75 at scale 2 is 21.5, so
    // pixel 21.
    return at(static_cast<int>(x * m_device), static_cast<int>(y * m_device));
  }

 private:
  double m_device;
  CairoSurface m_surface;
};

// The default tolerance of 1 per channel absorbs rounding in blending; pass 0 where the pixel must
// match exactly.
void expect_near(Pixel got, Pixel want, int tolerance = 1) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

// Dimming keeps 68% of each channel, rounded to nearest: {40, 80, 120} becomes {27, 54, 82}.
Pixel dimmed(Pixel p) {
  return {static_cast<int>(std::lround(p.r * 0.68)), static_cast<int>(std::lround(p.g * 0.68)),
          static_cast<int>(std::lround(p.b * 0.68))};
}

constexpr Pixel kCapture{40, 80, 120};

TEST(DrawOverlay, DimsTheCaptureOutsideTheSelectionOnly) {
  auto view = make_view(200, 150);
  {
    const Canvas canvas(view.state);
    // With no selection the whole view is dimmed, so two opposite corners and the centre must all
    // match.
    for (auto [x, y] : {std::pair{0, 0}, {100, 75}, {199, 149}})
      expect_near(canvas.at(x, y), dimmed(kCapture));
  }
  view.state.selection = Rect{20, 20, 60, 40};
  // The selection must be set first, since the toolbar is placed relative to it; the toolbar
  // checks below read what this call lays out.
  layout_toolbar(view.state, *view.state.selection);
  const Canvas canvas(view.state);
  expect_near(canvas.at(50, 40), kCapture, 0);        // inside: untouched
  expect_near(canvas.at(10, 40), dimmed(kCapture));   // left
  expect_near(canvas.at(50, 5), dimmed(kCapture));    // above
  expect_near(canvas.at(90, 40), dimmed(kCapture));   // right
  expect_near(canvas.at(20, 40), {26, 122, 255}, 2);  // the accent border on the edge
  // The toolbar below the selection, where it was laid out: not the dimmed capture.
  const Rect frame = toolbar_frame(*view.state.toolbar);
  // The selection ends at y = 20 + 40 = 60, and the toolbar sits 8 points below it.
  EXPECT_DOUBLE_EQ(frame.y, 68);
  const Pixel toolbar = canvas.at_point(frame.x + 3, frame.y + 20);
  // The dimmed capture has a blue of about 82 here, so a value under 40 shows the toolbar was
  // painted over it.
  EXPECT_LT(toolbar.b, 40);
}

// A capture with the dimming already over it paints what dimming while drawing paints, selection
// edges between pixels included.
TEST(DrawOverlay, DimmedCopyPaintsTheSamePixels) {
  struct Case {
    double scale;
    std::optional<Rect> selection;
  };
  // Fractional edges make partly covered pixels, where the two ways of dimming could blend
  // differently. At scale 2, 10.75 becomes 21.5, still between pixels, while 30.5 becomes the
  // whole pixel 61.
  const Case cases[] = {{1, std::nullopt},
                        {1, Rect{20, 20, 60, 40}},
                        {1, Rect{20.5, 19.25, 60.3, 40.6}},
                        {2, Rect{10.75, 30.5, 90.25, 50}}};
  for (const Case& c : cases) {
    // The casts wrap modulo 256, giving a pattern that varies from pixel to pixel, so a shifted or
    // resampled copy would show up as a difference.
    auto view = make_view(120, 90, c.scale, true, [](std::uint32_t x, std::uint32_t y) {
      return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 7),
                                         static_cast<std::uint8_t>(y * 3),
                                         static_cast<std::uint8_t>((x + y) * 5), 255};
    });
    view.state.selection = c.selection;
    if (c.selection)
      layout_toolbar(view.state, *c.selection);
    const Canvas plain(view.state, c.scale);
    const Canvas predimmed(view.state, c.scale, true);
    // Keeping the largest channel difference gives one assertion per case instead of one for each
    // of at least 10,800 pixels.
    int worst = 0;
    for (int y = 0; y < static_cast<int>(90 * c.scale); ++y) {
      for (int x = 0; x < static_cast<int>(120 * c.scale); ++x) {
        const Pixel a = plain.at(x, y);
        const Pixel b = predimmed.at(x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      }
    }
    EXPECT_LE(worst, 1) << "scale " << c.scale << (c.selection ? " with" : " without")
                        << " a selection";
  }
  // A capture with transparent pixels has no dimmed copy.
  auto clear = make_view(4, 4, 1, true, [](std::uint32_t, std::uint32_t) {
    return std::array<std::uint8_t, 4>{1, 2, 3, 0};
  });
  CairoSurface capture = capture_surface(clear.state.image);
  EXPECT_EQ(dimmed_surface(capture.get()), nullptr);
}

TEST(DrawOverlay, AnnotationsAreClippedToTheSelection) {
  auto view = make_view(200, 150);
  view.state.selection = Rect{20, 20, 60, 40};
  // The line runs from x = 10 to 150, past both sides of the selection, which spans 20 to 80. The
  // probes at 100 and 12 lie on its path but outside the selection, so they must show only the
  // dimmed capture.
  view.state.history.push({ScreenshotAnnotation::Line{{{{10, 40}, {150, 40}}, "#ff3b30", 4}}});
  const Canvas canvas(view.state);
  expect_near(canvas.at(50, 40), {255, 59, 48});
  expect_near(canvas.at(100, 40), dimmed(kCapture));
  expect_near(canvas.at(12, 40), dimmed(kCapture));
}

TEST(DrawOverlay, ArrowHeadWingsAreAtLeastTenLong) {
  // The wing is four times the stroke but no less than 10: stroke 2 would give 8 and is raised to
  // 10, stroke 8 gives 32.
  for (auto [stroke, wing] : {std::pair{2.0, 10.0}, {8.0, 32.0}}) {
    SCOPED_TRACE(stroke);
    auto view = make_view(200, 150);
    // Selecting the whole view leaves nothing dimmed or clipped, so the capture's own colour is
    // the background.
    view.state.selection = Rect{0, 0, 200, 150};
    view.state.history.push(
        {ScreenshotAnnotation::Arrow{{{{20, 75}, {150, 75}}, "#ffffff", stroke}}});
    const Canvas canvas(view.state);
    // Just inside each wing's far end, and just beyond it.
    for (double sign : {-1.0, 1.0}) {
      const double inside = wing - 2;
      // Each wing runs back from the tip at (150, 75), turned 2.6 radians from the shaft's
      // direction. For stroke 2 the inside probe is 8 along it, near (143.1, 75 ± 4.1).
      const Pixel tip =
          canvas.at_point(150 + inside * std::cos(2.6), 75 + sign * inside * std::sin(2.6));
      EXPECT_GT(tip.r, 200);
      // The stroke width plus 2 clears the line's end and its antialiasing, so the capture must
      // match exactly.
      const double outside = wing + stroke + 2;
      const Pixel past =
          canvas.at_point(150 + outside * std::cos(2.6), 75 + sign * outside * std::sin(2.6));
      expect_near(past, kCapture, 0);
    }
  }
}

TEST(DrawOverlay, MosaicPreviewAveragesEachBlocksPixels) {
  // Scale 2: a 20 × 20 point mosaic of block 8 is 3 × 3 blocks of 8, 8 and 4 points.
  auto view = make_view(40, 40, 2.0, true, [](std::uint32_t x, std::uint32_t y) {
    // The largest coordinate is 79, so 3 * 79 = 237 fits a byte and the ramp never wraps, which
    // the mean formula relies on.
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 3),
                                       static_cast<std::uint8_t>(y * 3), 0, 255};
  });
  view.state.selection = Rect{0, 0, 30, 30};
  view.state.history.push({ScreenshotAnnotation::Mosaic{{0, 0, 20, 20}, 8}});
  const Canvas canvas(view.state, 2.0);
  // Mean of 3x over pixel columns [a, b), truncated.
  auto mean = [](int a, int b) { return (3 * (a + b - 1) * (b - a) / 2) / (b - a); };
  // Block edges in device pixels: 8 points are 16 pixels, and the last block is cut short at 40.
  // The means are 22, 70 and 106, truncated from 22.5, 70.5 and 106.5.
  const int edges[] = {0, 16, 32, 40};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(testing::Message() << row << "," << column);
      const Pixel want{mean(edges[column], edges[column + 1]), mean(edges[row], edges[row + 1]), 0};
      // The first and last pixels of a block must both hold the mean, which also pins the block's
      // edges.
      expect_near(canvas.at(edges[column], edges[row]), want, 0);
      expect_near(canvas.at(edges[column + 1] - 1, edges[row + 1] - 1), want, 0);
    }
  }
  // Past the mosaic, the capture itself.
  expect_near(canvas.at(45, 10), {45 * 3, 10 * 3, 0}, 0);
}

TEST(DrawOverlay, ToolbarGlyphsAreRightAligned) {
  auto view = make_view(800, 600);
  view.state.selection = Rect{100, 100, 500, 300};
  layout_toolbar(view.state, *view.state.selection);
  const Canvas canvas(view.state);
  const Rect& t = view.state.toolbar->at(4).rect;  // "T"
  // Both start values lie outside the button, so the first bright pixel replaces them; rightmost
  // staying at -1 means none was found.
  int leftmost = 1000;
  int rightmost = -1;
  for (int y = static_cast<int>(t.y); y < static_cast<int>(t.y + t.height); ++y) {
    for (int x = static_cast<int>(t.x); x < static_cast<int>(t.x + t.width); ++x) {
      const Pixel p = canvas.at(x, y);
      // Near-white in all three channels counts as glyph ink, which leaves out the darker toolbar
      // background.
      if (p.r > 200 && p.g > 200 && p.b > 200) {
        leftmost = std::min(leftmost, x - static_cast<int>(t.x));
        rightmost = std::max(rightmost, x - static_cast<int>(t.x));
      }
    }
  }
  ASSERT_GE(rightmost, 0) << "no glyph ink";
  EXPECT_GT(leftmost, 12);   // not centred, not left-aligned
  EXPECT_GE(rightmost, 24);  // against the right edge
}

TEST(DrawOverlay, EmptyDraftShowsABarAndFinishedPaintsNothing) {
  auto view = make_view(200, 150);
  view.state.selection = Rect{0, 0, 200, 150};
  view.state.text_draft = TextDraft{"", "#ffffff", {50, 50}, 18};
  {
    const Canvas canvas(view.state);
    int ink = 0;
    for (int y = 50; y < 75; ++y) {
      // The capture's red is 40, so a red above 200 near the draft's position can only come from
      // the bar drawn for the empty text.
      for (int x = 50; x < 60; ++x)
        ink += canvas.at(x, y).r > 200 ? 1 : 0;
    }
    EXPECT_GT(ink, 5);
  }
  view.state.shared->finished = true;
  const Canvas canvas(view.state);
  // A new image surface starts out zeroed, so reading zero where the capture would give {40, 80,
  // 120} shows nothing was painted.
  expect_near(canvas.at(100, 75), {0, 0, 0}, 0);
}

// Cairo's words of a capture: an opaque one copied as it is, one with any transparent pixel
// premultiplied; a wrong-sized buffer gives no surface.
TEST(CaptureSurface, OpaqueCapturesCopyAndOthersPremultiply) {
  struct Case {
    std::vector<std::uint8_t> rgba;  // 3 x 1
    cairo_format_t format;
    std::array<std::uint32_t, 3> words;
  };
  // In the second case alpha 128 scales 200 to 100 (0x64) and 100 to 50 (0x32), and alpha 0 clears
  // its pixel. The opaque first pixel keeps its values, though the whole surface switches to
  // ARGB32.
  const Case cases[] = {
      {{10, 20, 30, 255, 200, 100, 0, 255, 1, 2, 3, 255},
       CAIRO_FORMAT_RGB24,
       {0xFF0A141EU, 0xFFC86400U, 0xFF010203U}},
      {{10, 20, 30, 255, 200, 100, 0, 128, 1, 2, 3, 0},
       CAIRO_FORMAT_ARGB32,
       {0xFF0A141EU, 0x80643200U, 0x00000000U}},
  };
  for (const Case& c : cases) {
    auto image = std::make_shared<screenshot_capture::RgbaImage>();
    image->width = 3;
    image->height = 1;
    image->pixels = c.rgba;
    CairoSurface surface = capture_surface(image);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(surface.get()), c.format);
    const auto* words =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    // The image is a single row, so words can be indexed without the stride.
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      // RGB24 leaves the top byte undefined.
      const std::uint32_t mask = c.format == CAIRO_FORMAT_RGB24 ? 0x00FFFFFFU : 0xFFFFFFFFU;
      EXPECT_EQ(words[i] & mask, c.words[i] & mask) << i;
    }
  }
  auto short_image = std::make_shared<screenshot_capture::RgbaImage>();
  short_image->width = 2;
  short_image->height = 1;
  // A 2 x 1 image needs 8 bytes, and this holds 4.
  short_image->pixels = {1, 2, 3, 255};
  EXPECT_EQ(capture_surface(short_image), nullptr);
}

}  // namespace
}  // namespace lumo::screenshot_overlay
