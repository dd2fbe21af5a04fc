/*
 * Turns an OverlayViewState into cairo calls without changing the state. Two surfaces are prepared
 * ahead of a frame: capture_surface converts the RGBA image, and dimmed_surface derives a darkened
 * copy from it. For a frame, draw_overlay lays down the capture and the dimming, then the border,
 * then the annotations, the running drag and the text draft under one clip to the selection, and
 * last the toolbar and popup, so that the controls lie on top. Shapes are in view points while the
 * image is indexed in pixels; state.scale, pixels per point, converts between them. Helpers that
 * change the clip or matrix restore it before they return.
 */
#include "screenshot_overlay/overlay_drawing.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "lumo/text.h"
#include "screenshot/annotation_raster.h"
#include "screenshot_overlay/overlay_interaction.h"
#include "screenshot_overlay/overlay_shared.h"

namespace lumo::screenshot_overlay {
namespace {

using screenshot::ScreenshotAnnotationPoint;
using screenshot::ScreenshotAnnotationRect;

// Straight, not premultiplied, channels from 0 to 1, as cairo_set_source_rgba takes them; leaving
// out the alpha gives an opaque colour.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

// Blended over the capture this keeps 68 % of each channel, so a value of 200 ends at 136.
// draw_mask and dimmed_surface share it, which keeps both ways of painting a frame alike.
constexpr Color kDimming{0, 0, 0, 0.32};
constexpr Color kAccent{0.1, 0.48, 1.0, 1.0};
constexpr Color kToolbarBackground{0.08, 0.08, 0.08, 0.86};
constexpr Color kButtonBackground{1, 1, 1, 0.14};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kPopupBackground{0.08, 0.08, 0.08, 0.94};
constexpr double kDimmedControlAlpha = 0.35;
constexpr double kArrowWingAngle = 2.6;  // radians from the shaft's direction

void set(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void rect_path(cairo_t* cr, const Rect& r) {
  cairo_rectangle(cr, r.x, r.y, r.width, r.height);
}

// The radius is cut to half the shorter side, so a 30 x 30 button takes 8 as it is while a 10 x 10
// box would get 5. The four arcs run clockwise from the top right and cairo joins them with the
// straight edges; the new sub-path keeps a line from an earlier current point out of the shape.
void rounded_rect_path(cairo_t* cr, const Rect& r, double radius) {
  radius = std::max(std::min({radius, r.width * 0.5, r.height * 0.5}), 0.0);
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.x + r.width - radius, r.y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.x + r.width - radius, r.y + r.height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.x + radius, r.y + r.height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A palette colour, opaque; every channel 255 for a text that is not "#rrggbb".
Color annotation_color(std::string_view text) {
  const std::optional<screenshot::Rgba> rgba = screenshot::parse_color(text);
  if (!rgba)
    return kWhite;
  return {(*rgba)[0] / 255.0, (*rgba)[1] / 255.0, (*rgba)[2] / 255.0, 1.0};
}

// Strokes with the source colour the caller has set. A single point leaves a bare move_to, for
// which cairo draws nothing.
void draw_polyline(cairo_t* cr, const std::vector<ScreenshotAnnotationPoint>& points,
                   double width) {
  if (points.empty())
    return;
  cairo_new_path(cr);
  cairo_move_to(cr, points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr, points[i].x, points[i].y);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// Draws two wings back from the last point, aimed by the last segment alone. 2.6 radians is about
// 149 degrees, so each wing lies some 31 degrees off the shaft.
void draw_arrow_head(cairo_t* cr, const std::vector<ScreenshotAnnotationPoint>& points,
                     double width) {
  if (points.size() < 2)
    return;
  const ScreenshotAnnotationPoint& p0 = points[points.size() - 2];
  const ScreenshotAnnotationPoint& p1 = points.back();
  const double dx = p1.x - p0.x;
  const double dy = p1.y - p0.y;
  // A segment without length has no direction: atan2(0, 0) would answer 0 and draw a head pointing
  // right.
  if (std::abs(dx) + std::abs(dy) <= std::numeric_limits<double>::epsilon())
    return;
  const double theta = std::atan2(dy, dx);
  // Grows with the stroke but never below 10: width 2 would give 8 and gets 10, width 4 gives 16.
  const double length = std::max(4 * width, 10.0);
  cairo_new_path(cr);
  for (const double wing : {theta + kArrowWingAngle, theta - kArrowWingAngle}) {
    cairo_move_to(cr, p1.x, p1.y);
    cairo_line_to(cr, p1.x + length * std::cos(wing), p1.y + length * std::sin(wing));
  }
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// Pixels per user-space unit along x (the GDK scale on a HiDPI screen).
double device_scale(cairo_t* cr) {
  double dx = 1;
  double dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  // The length of the transformed unit vector stays right under rotation too. mask_glyph divides
  // by the result, so a zero or non-finite scale becomes 1.
  const double scale = std::hypot(dx, dy);
  return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

// Paints the glyph's coverage through the current source colour, with its top left corner at (x,
// y) in user space. The bitmap already has device pixels, so the 1 / device scale lets one mask
// pixel cover one screen pixel: at device 2, a glyph 20 pixels wide spans 10 units.
void mask_glyph(cairo_t* cr, const screenshot::RenderedGlyph& glyph, double x, double y,
                double device) {
  if (glyph.width == 0 || glyph.height == 0)
    return;
  CairoSurface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(glyph.width),
                                               static_cast<int>(glyph.height)));
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
    return;
  // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
  // without the latter it may keep using stale contents.
  cairo_surface_flush(mask.get());
  unsigned char* data = cairo_image_surface_get_data(mask.get());
  const int stride = cairo_image_surface_get_stride(mask.get());
  // Copied row by row because cairo pads A8 rows to a multiple of 4 bytes while the coverage rows
  // are packed: a glyph 5 wide has a stride of 8.
  for (std::uint32_t row = 0; row < glyph.height; ++row) {
    std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride,
                glyph.coverage.data() + std::size_t{row} * glyph.width, glyph.width);
  }
  cairo_surface_mark_dirty(mask.get());
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, 1 / device, 1 / device);
  cairo_mask_surface(cr, mask.get(), 0, 0);
  cairo_restore(cr);
}

// Text in the box from `point` to the selection's far edges, with the rasteriser's faces, line
// breaks, line height and baseline; the glyphs are rendered at the device's pixel size.
void draw_text_label(cairo_t* cr, std::string_view text, std::string_view color, Point point,
                     double font_size, const Rect& selection) {
  const auto& fonts = screenshot::system_annotation_fonts();
  if (fonts.empty() || !(font_size > 0) || !std::isfinite(font_size))
    return;
  // At least 1 point each way, so that a label placed on the selection's far edge still gives the
  // wrapping and the clip a positive size.
  const double width = std::max(selection.x + selection.width - point.x, 1.0);
  const double height = std::max(selection.y + selection.height - point.y, 1.0);
  const std::string wrapped = screenshot::wrap_annotation_text(text, width, font_size, fonts);
  const double device = device_scale(cr);
  // Advances and the ascender are taken at the point size and only the bitmaps at the pixel size,
  // so the layout does not depend on the screen: at device 2 a 16-point font is rendered at 32
  // pixels but still advances by its 16-point widths.
  const auto point_size = static_cast<float>(font_size);
  const auto pixel_size = static_cast<float>(font_size * device);
  const double line_height = static_cast<double>(screenshot::annotation_line_height(font_size));
  const double ascender = fonts.front()->ascender(point_size);

  cairo_save(cr);
  cairo_rectangle(cr, point.x, point.y, width, height);
  cairo_clip(cr);
  set(cr, annotation_color(color));
  double pen = point.x;
  double line_top = point.y;
  // next_code_point moves `at` forward itself, so the loop has no step of its own. Bytes that do
  // not decode are shown as U+FFFD.
  for (std::size_t at = 0; at < wrapped.size();) {
    const char32_t c = text::next_code_point(wrapped, at).value_or(U'\uFFFD');
    if (c == U'\n') {
      line_top += line_height;
      // A line that starts at or below the box's bottom would be clipped away entirely, as would
      // all lines after it.
      if (line_top >= point.y + height)
        break;
      pen = point.x;
      continue;
    }
    const screenshot::FaceGlyph chosen = screenshot::choose_face(fonts, c);
    const screenshot::RenderedGlyph glyph = chosen.face->render(chosen.glyph, pixel_size);
    // The glyph's left and top offsets are in device pixels and are divided back to points. A
    // negative left offset counts as 0, so no glyph starts left of the pen; top is measured
    // upwards from the baseline, hence the subtraction.
    mask_glyph(cr, glyph, pen + std::max(glyph.left, 0) / device,
               line_top + ascender - glyph.top / device, device);
    // Rounded up to whole points and at least 1, so 7.2 advances by 8 and a glyph without an
    // advance still moves the pen.
    pen += std::max(std::ceil(chosen.face->advance(chosen.glyph, point_size)), 1.0);
  }
  cairo_restore(cr);
}

// A single line of bold "Sans" text, right-aligned in the box and cut at its edges.
void draw_label(cairo_t* cr, const char* text, const Rect& box, double pixel_size, Color color) {
  cairo_save(cr);
  rect_path(cr, box);
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  // An absolute size is not multiplied by the font resolution, so the text keeps its proportion to
  // the fixed boxes it is drawn in.
  pango_font_description_set_absolute_size(font, pixel_size * PANGO_SCALE);
  // The layout takes its own copy of the description, which is why it can be freed on the next
  // line.
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, static_cast<int>(box.width * PANGO_SCALE));
  pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  pango_layout_set_text(layout, text, -1);
  set(cr, color);
  cairo_move_to(cr, box.x, box.y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_restore(cr);
}

// Fills the rectangle with blocks of block_size points, each in the mean colour of the image
// pixels beneath it. The samples come from the captured image and not from the canvas, so
// annotations already drawn there do not enter the mean. The loops index the buffer directly, so a
// buffer that does not hold width * height RGBA pixels draws nothing.
void draw_mosaic_preview(cairo_t* cr, const OverlayViewState& state,
                         const ScreenshotAnnotationRect& r, double block_size) {
  const screenshot::SharedRgbaImage& image = state.image;
  const std::uint32_t width = state.image_width;
  const std::uint32_t height = state.image_height;
  if (!image || image->pixels.size() != std::size_t{width} * height * 4)
    return;
  const double s = state.scale > 0 && std::isfinite(state.scale) ? state.scale : 1.0;
  const double block = std::max(block_size, 2.0);
  // The far edges stop at the image's own extent in points: an image 1000 pixels wide at scale 2
  // ends at 500.
  const double right = std::min(r.x + r.width, width / s);
  const double bottom = std::min(r.y + r.height, height / s);
  const double x0 = std::max(r.x, 0.0);
  const double y0 = std::max(r.y, 0.0);
  // Written as negated comparisons so that a NaN coordinate also ends here instead of reaching the
  // loops.
  if (!(bottom > y0) || !(right > x0))
    return;
  // Clamps before the cast, because converting a negative or too large double to an unsigned
  // integer is undefined.
  auto pixel = [](double v, std::uint32_t limit) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  struct Block {
    Rect rect;
    Color color;
  };
  std::vector<Block> blocks;
  for (double by = y0; by < bottom;) {
    const double row_end = std::min(bottom, by + block);
    // Floor and ceil take in each pixel the block touches, so neighbours may share one. At scale
    // 1.5 the block from 1 to 9 covers 1.5 to 13.5 and samples rows 1 to 13; the next starts at
    // 13.5 and samples row 13 again.
    const std::uint32_t py0 = pixel(std::floor(by * s), height);
    const std::uint32_t py1 = std::min(pixel(std::ceil(row_end * s), height), height);
    for (double bx = x0; py0 < py1 && bx < right;) {
      const double column_end = std::min(right, bx + block);
      const std::uint32_t px0 = pixel(std::floor(bx * s), width);
      const std::uint32_t px1 = std::min(pixel(std::ceil(column_end * s), width), width);
      if (px0 < px1) {
        std::uint64_t sum[4] = {0, 0, 0, 0};
        for (std::uint32_t py = py0; py < py1; ++py) {
          const std::uint8_t* p = image->pixel(px0, py);
          for (std::uint32_t px = px0; px < px1; ++px, p += 4) {
            for (int c = 0; c < 4; ++c)
              sum[c] += p[c];
          }
        }
        // Both ranges are non-empty here, so the count is at least 1. The divisions below round
        // down: three pixels that sum to 500 give 166.
        const std::uint64_t count = std::uint64_t{px1 - px0} * (py1 - py0);
        blocks.push_back(
            {{bx, by, column_end - bx, row_end - by},
             {static_cast<double>(sum[0] / count) / 255, static_cast<double>(sum[1] / count) / 255,
              static_cast<double>(sum[2] / count) / 255,
              static_cast<double>(sum[3] / count) / 255}});
      }
      bx = column_end;
    }
    by = row_end;
  }
  for (const Block& b : blocks) {
    set(cr, b.color);
    rect_path(cr, b.rect);
    cairo_fill(cr);
  }
}

// Picks the drawing for the kind of annotation held. Only text uses `clip`, as the box it is
// wrapped and cut to, and only the mosaic needs the state, for the image and its scale.
void draw_annotation(cairo_t* cr, const ScreenshotAnnotation& annotation,
                     const OverlayViewState& state, const Rect& clip) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // Arrow has to be tested before the Path branch, which draws the bare polyline and would
        // leave out the head.
        if constexpr (std::is_same_v<T, ScreenshotAnnotation::Arrow>) {
          set(cr, annotation_color(value.color));
          draw_polyline(cr, value.points, value.stroke_width);
          draw_arrow_head(cr, value.points, value.stroke_width);
        } else if constexpr (std::is_base_of_v<ScreenshotAnnotation::Path, T>) {
          set(cr, annotation_color(value.color));
          draw_polyline(cr, value.points, value.stroke_width);
        } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Rectangle>) {
          set(cr, annotation_color(value.color));
          cairo_new_path(cr);
          cairo_rectangle(cr, value.rect.x, value.rect.y, value.rect.width, value.rect.height);
          cairo_set_line_width(cr, value.stroke_width);
          cairo_stroke(cr);
        } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Text>) {
          draw_text_label(cr, value.text, value.color, {value.point.x, value.point.y},
                          value.font_size, clip);
        } else {
          draw_mosaic_preview(cr, state, value.rect, value.block_size);
        }
      },
      annotation.value);
}

// Dims the view around the selection, or all of it while there is none. draw_overlay needs this
// only when it has no usable dimmed copy.
void draw_mask(cairo_t* cr, const OverlayViewState& state) {
  const Rect& b = state.bounds;
  set(cr, kDimming);
  if (!state.selection) {
    rect_path(cr, b);
    cairo_fill(cr);
    return;
  }
  const Rect& s = *state.selection;
  // Top and bottom bands span the full width and the side bands only the selection's height, so
  // none overlap. In a 100 x 100 view with a 40 x 50 selection at (20, 30) they are 100 x 30, 100
  // x 20, 20 x 50 and 40 x 50. One fill paints them together, so the dimming is blended once.
  for (const Rect& part :
       {Rect{b.x, b.y, b.width, std::max(s.y, 0.0)},
        Rect{b.x, s.y + s.height, b.width, std::max(b.height - s.y - s.height, 0.0)},
        Rect{b.x, s.y, std::max(s.x, 0.0), s.height},
        Rect{s.x + s.width, s.y, std::max(b.width - s.x - s.width, 0.0), s.height}}) {
    rect_path(cr, part);
  }
  cairo_fill(cr);
}

// The background is derived from the button rectangles, so it follows whatever layout_toolbar has
// placed.
void draw_toolbar(cairo_t* cr, const OverlayViewState& state) {
  if (!state.toolbar || state.toolbar->empty())
    return;
  set(cr, kToolbarBackground);
  rounded_rect_path(cr, toolbar_frame(*state.toolbar), 6);
  cairo_fill(cr);
  for (const ToolbarButton& button : *state.toolbar) {
    // The chosen tool is highlighted, and so is the main way to finish: Send, or Confirm when
    // sending is not allowed.
    const bool accent = (state.tool && button.action == action_of(*state.tool)) ||
                        button.action == ToolbarAction::Send ||
                        (button.action == ToolbarAction::Confirm && !state.allow_send);
    set(cr, accent ? kAccent : kButtonBackground);
    rounded_rect_path(cr, button.rect, 8);
    cairo_fill(cr);
    const Rect& r = button.rect;
    draw_label(cr, button.glyph.c_str(), {r.x, r.y + 4, r.width, r.height - 6}, 18, kWhite);
  }
}

// Takes its geometry from style_popup_layout, which mouse_down also uses to test presses, so the
// drawn items and the clickable ones coincide.
void draw_style_popup(cairo_t* cr, const OverlayViewState& state) {
  const std::optional<StylePopupLayout> layout = style_popup_layout(state);
  if (!layout)
    return;
  const Rect& frame = layout->frame;
  set(cr, kPopupBackground);
  rounded_rect_path(cr, frame, 6);
  cairo_fill(cr);
  // The pointer sits on the side facing the toolbar: a popup below it with its top at 100 has the
  // tip at 95, one above it has the tip 5 under its bottom edge.
  const double edge = layout->below ? frame.y : frame.y + frame.height;
  const double tip = layout->below ? edge - 5 : edge + 5;
  cairo_move_to(cr, layout->pointer_x - 5, edge);
  cairo_line_to(cr, layout->pointer_x, tip);
  cairo_line_to(cr, layout->pointer_x + 5, edge);
  cairo_close_path(cr);
  cairo_fill(cr);
  for (const StylePopupItem& item : layout->items) {
    const Rect& r = item.rect;
    // `value` is a palette index for colours and a width for strokes, so the kind is compared
    // first; otherwise index 2 and width 2 would light up together.
    const bool selected = (item.kind == PopupItemKind::Color && item.value == state.color_index) ||
                          (item.kind == PopupItemKind::Stroke && item.value == state.stroke_width);
    if (selected) {
      set(cr, kAccent);
      rounded_rect_path(cr, r, 5);
      cairo_fill(cr);
    }
    Color label = kWhite;
    switch (item.kind) {
      case PopupItemKind::Color:
        set(cr, annotation_color(palette_color(static_cast<std::uint32_t>(item.value))));
        cairo_new_path(cr);
        // A unit circle scaled to the item, 5 points in from each side: a 24 x 24 item gets a disc
        // of radius 7. The accent behind a selected colour stays visible around it.
        cairo_save(cr);
        cairo_translate(cr, r.x + r.width * 0.5, r.y + r.height * 0.5);
        cairo_scale(cr, (r.width - 10) * 0.5, (r.height - 10) * 0.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_fill(cr);
        break;
      case PopupItemKind::Stroke:
        set(cr, kWhite);
        cairo_new_path(cr);
        cairo_move_to(cr, r.x + 5, r.y + r.height * 0.5);
        cairo_line_to(cr, r.x + r.width - 5, r.y + r.height * 0.5);
        cairo_set_line_width(cr, item.value);
        cairo_stroke(cr);
        break;
      case PopupItemKind::FontDown:
        // Only the label fades at the limit. The item still takes the press, and apply_popup_item
        // then leaves the size at the limit.
        label.a = state.font_size <= kMinFontSize ? kDimmedControlAlpha : 1.0;
        draw_label(cr, "\u2212", {r.x, r.y + 4, r.width, r.height}, 12, label);
        break;
      case PopupItemKind::FontSize: {
        // The cast drops any fraction, so a size of 24.5 would read "24 px".
        const std::string text = std::to_string(static_cast<long long>(state.font_size)) + " px";
        draw_label(cr, text.c_str(), {r.x, r.y + 4, r.width, r.height}, 12, label);
        break;
      }
      case PopupItemKind::FontUp:
        label.a = state.font_size >= kMaxFontSize ? kDimmedControlAlpha : 1.0;
        draw_label(cr, "+", {r.x, r.y + 4, r.width, r.height}, 12, label);
        break;
    }
  }
}

// Allocates a surface of the image's size for direct writing. Cairo reports a failed creation
// through the status and not by a null pointer, hence the check. The caller must mark the surface
// dirty once it has filled it.
CairoSurface image_surface(cairo_format_t format, const screenshot_capture::RgbaImage& image) {
  CairoSurface surface(cairo_image_surface_create(format, static_cast<int>(image.width),
                                                  static_cast<int>(image.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  cairo_surface_flush(surface.get());
  return surface;
}

// The image's rows as cairo's 0xAARRGGBB words with alpha 255; answers whether every pixel of
// the image was opaque. Word loads and stores, so that the loop becomes vector code.
bool copy_opaque_rows(const screenshot_capture::RgbaImage& image, cairo_surface_t* surface) {
  constexpr bool little = std::endian::native == std::endian::little;
  // Selects the alpha byte of a word loaded straight from R, G, B, A memory: the highest byte on a
  // little-endian machine, the lowest on a big-endian one.
  constexpr std::uint32_t kAlpha = little ? 0xFF000000U : 0xFFU;
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t all = 0xFFFFFFFFU;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint8_t* in = image.pixel(0, y);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      std::uint32_t p = 0;  // R, G, B, A in memory order
      std::memcpy(&p, in + std::size_t{x} * 4, 4);
      // A bit survives only if all pixels have it set, so a single alpha of 0xFE clears the lowest
      // alpha bit and the answer turns false. No branch is needed inside the loop.
      all &= p;
      // Swaps red and blue on little-endian: the bytes 11 22 33 FF load as 0xFF332211 and are
      // stored as 0xFF112233. Alpha is forced to 255 whatever the input had, so the surface is of
      // use only when the answer is true.
      row[x] = little ? 0xFF000000U | ((p & 0xFFU) << 16) | (p & 0xFF00U) | ((p >> 16) & 0xFFU)
                      : 0xFF000000U | (p >> 8);
    }
  }
  return (all & kAlpha) == kAlpha;
}

// ARGB32 expects colour channels already multiplied by alpha; straight values would come out too
// bright where the image is transparent.
void copy_premultiplied_rows(const screenshot_capture::RgbaImage& image, cairo_surface_t* surface) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint8_t* p = image.pixel(0, y);
    for (std::uint32_t x = 0; x < image.width; ++x, p += 4) {
      const std::uint32_t a = p[3];
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha
      // 255 leaves the channel as it is and alpha 0 gives 0.
      auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (premultiply(p[0]) << 16) | (premultiply(p[1]) << 8) | premultiply(p[2]);
    }
  }
}

}  // namespace

// The checks come before any copying because both converters walk the buffer by width and height
// alone. Limiting the width to a quarter of INT_MAX keeps the 4 bytes per pixel of a row within an
// int.
CairoSurface capture_surface(const screenshot::SharedRgbaImage& image) {
  if (!image || image->width == 0 || image->height == 0 ||
      image->pixels.size() != std::size_t{image->width} * image->height * 4 ||
      image->width > static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 4) ||
      image->height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
    return nullptr;
  // An opaque capture (every screen capture) becomes an opaque surface, which paints as a copy.
  // The copy finds out on its way whether every pixel is opaque; only a capture with transparent
  // pixels is converted a second time, premultiplied.
  CairoSurface surface = image_surface(CAIRO_FORMAT_RGB24, *image);
  if (!surface)
    return nullptr;
  if (copy_opaque_rows(*image, surface.get())) {
    cairo_surface_mark_dirty(surface.get());
    return surface;
  }
  // The assignment frees the first surface only after the second has been created, so both exist
  // for a moment.
  surface = image_surface(CAIRO_FORMAT_ARGB32, *image);
  if (!surface)
    return nullptr;
  copy_premultiplied_rows(*image, surface.get());
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Accepts RGB24 only, the format capture_surface keeps for opaque images. With a null result
// draw_overlay falls back to blending the dimming in each frame.
CairoSurface dimmed_surface(cairo_surface_t* capture) {
  if (capture == nullptr || cairo_image_surface_get_format(capture) != CAIRO_FORMAT_RGB24)
    return nullptr;
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                  cairo_image_surface_get_width(capture),
                                                  cairo_image_surface_get_height(capture)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  // SOURCE replaces the new surface's pixels with the capture; the operator has to return to OVER
  // before the dimming, or the translucent black would overwrite the copy instead of darkening it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, capture, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  set(cr, kDimming);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return surface;
}

void draw_overlay(cairo_t* cr, const OverlayViewState& state, cairo_surface_t* capture,
                  cairo_surface_t* dimmed) {
  // A finished state paints nothing, not even the black background.
  if (state.finished())
    return;
  // Black where the capture does not reach; an opaque capture that covers the view is copied in
  // one pass instead.
  const double scale = state.scale > 0 && std::isfinite(state.scale) ? state.scale : 1.0;
  // Compared in image pixels: a view 1920 points wide at scale 1.5 needs a capture of at least
  // 2880. The test matters because painting with SOURCE would also write transparency wherever the
  // capture does not reach.
  const bool covers = capture != nullptr &&
                      cairo_image_surface_get_format(capture) == CAIRO_FORMAT_RGB24 &&
                      cairo_image_surface_get_width(capture) >= state.bounds.width * scale &&
                      cairo_image_surface_get_height(capture) >= state.bounds.height * scale;
  // Then the dimmed copy everywhere and the capture itself inside the selection: one pass over
  // the view instead of a copy and a dimming pass.
  const bool predimmed =
      covers && dimmed != nullptr &&
      cairo_image_surface_get_width(dimmed) == cairo_image_surface_get_width(capture) &&
      cairo_image_surface_get_height(dimmed) == cairo_image_surface_get_height(capture);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (!covers) {
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  if (capture != nullptr) {
    // Maps one image pixel to 1 / scale points, so a capture 3840 pixels wide fills 1920 points at
    // scale 2. The restore below returns to view points for everything that follows.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, predimmed ? dimmed : capture, 0, 0);
    cairo_paint(cr);
  }
  cairo_restore(cr);

  // With the dimmed copy in place only the selection is painted again, from the undimmed capture;
  // otherwise the capture is bright everywhere and its surroundings are darkened now.
  if (!predimmed) {
    draw_mask(cr, state);
  } else if (state.selection) {
    cairo_save(cr);
    rect_path(cr, *state.selection);
    cairo_clip(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, capture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (!state.selection)
    return;
  const Rect& s = *state.selection;
  set(cr, kAccent);
  rect_path(cr, s);
  // The stroke is centred on the edge, 1 point inside and 1 outside. Annotations come later and
  // may cover the inner half.
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);

  // This clip cuts strokes and arrow heads that reach past the selection. It must be undone before
  // the toolbar and popup, which lie outside it.
  cairo_save(cr);
  rect_path(cr, s);
  cairo_clip(cr);
  for (const ScreenshotAnnotation& item : state.history.items)
    draw_annotation(cr, item, state, s);
  // Shows the unfinished drag above the stored items; it is rebuilt from the state for each frame
  // and is not kept.
  if (auto preview = pending_annotation(state))
    draw_annotation(cr, *preview, state, s);
  if (state.text_draft) {
    // The marked text follows the draft's own text. When both are empty a bar shows where the
    // typing will appear.
    std::string shown = state.text_draft->text + state.marked_text;
    if (shown.empty())
      shown = "|";
    draw_text_label(cr, shown, state.text_draft->color, state.text_draft->point,
                    state.text_draft->font_size, s);
  }
  cairo_restore(cr);

  draw_toolbar(cr, state);
  draw_style_popup(cr, state);
}

}  // namespace lumo::screenshot_overlay
