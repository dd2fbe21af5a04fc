// The overlay's own work beside bare floors, on a 3840 × 2160 capture:
//   text_commit: 512 characters arriving in one input-method commit into a draft inside the
//     selection (each one fitted), beside the same text set on a bare GtkTextBuffer;
//   drag_frame/scale<n>: one frame painted while a selection is dragged over ten annotations,
//     with the capture and its dimmed copy as the overlay window paints them, beside painting
//     the capture and one rectangle (offscreen cairo surfaces at the GDK scale;
//     lumo_screenshot_overlay_window_bench measures the real windows under X).
// Ratios are printed after the table.
//
//   build/bench/bench/screenshot_overlay/lumo_screenshot_overlay_bench
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <array>
#include <string>

#include "ratio_reporter.h"
#include "screenshot_overlay/overlay_drawing.h"
#include "screenshot_overlay/overlay_interaction.h"
#include "screenshot_overlay/overlay_result.h"
#include "screenshot_overlay/overlay_shared.h"
#include "screenshot_overlay/overlay_text.h"

namespace {

using namespace lumo::screenshot_overlay;
using lumo::screenshot::ScreenshotAnnotation;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

const lumo::screenshot::SharedRgbaImage& capture() {
  static const lumo::screenshot::SharedRgbaImage image = [] {
    auto out = std::make_shared<lumo::screenshot_capture::RgbaImage>();
    out->width = kWidth;
    out->height = kHeight;
    out->pixels.resize(out->row_bytes() * kHeight);
    for (std::size_t i = 0; i < out->pixels.size(); ++i)
      out->pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(i * 31);
    return out;
  }();
  return image;
}

OverlayViewState view_state(double scale) {
  auto [sender, receiver] = response_channel();
  lumo::screenshot::ScreenshotSessionDisplay display;
  display.id = "1";
  display.width = kWidth;
  display.height = kHeight;
  display.scale_factor = scale;
  display.image = capture();
  return initial_view_state(display, {}, true, std::make_shared<OverlayShared>(std::move(sender)),
                            kWidth / scale, kHeight / scale);
}

const std::string& typed_text() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; i < 512; ++i)
      out += (i % 7 == 6) ? ' ' : static_cast<char>('a' + i % 26);
    return out;
  }();
  return text;
}

void text_commit(benchmark::State& state) {
  OverlayViewState view = view_state(1.0);
  view.selection = Rect{0, 0, 3000, 2000};
  for (auto _ : state) {
    view.text_draft = TextDraft{"", "#ff3b30", {10, 10}, 18};
    insert_text(view, typed_text());
    benchmark::DoNotOptimize(view.text_draft->text.data());
  }
}
BENCHMARK(text_commit)->Unit(benchmark::kMicrosecond);

void text_buffer(benchmark::State& state) {
  GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
  for (auto _ : state)
    gtk_text_buffer_set_text(buffer, typed_text().c_str(), -1);
  g_object_unref(buffer);
}
BENCHMARK(text_buffer)->Unit(benchmark::kMicrosecond);

void drag_frame(benchmark::State& state, double scale) {
  OverlayViewState view = view_state(scale);
  CairoSurface surface = capture_surface(view.image);
  // The dimmed copy the overlay window makes once, before its first frame, and paints with.
  CairoSurface dimmed = dimmed_surface(surface.get());
  for (int i = 0; i < 10; ++i) {
    const double x = 100 + 60.0 * i;
    view.history.push({ScreenshotAnnotation::Rectangle{{x, 100, 200, 150}, "#ff3b30", 4}});
  }
  view.selecting = true;
  CairoSurface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
  double step = 0;
  for (auto _ : state) {
    mouse_dragged(view, {1200 + step, 700 + step});
    view.selection = Rect{50, 50, 1200 + step, 700 + step};
    step = step > 100 ? 0 : step + 1;
    cairo_t* cr = cairo_create(target.get());
    cairo_scale(cr, scale, scale);
    draw_overlay(cr, view, surface.get(), dimmed.get());
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
  }
}
BENCHMARK_CAPTURE(drag_frame, scale1, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drag_frame, scale2, 2.0)->Unit(benchmark::kMillisecond);

void bare_frame(benchmark::State& state, double scale) {
  CairoSurface surface = capture_surface(capture());
  CairoSurface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target.get());
    cairo_scale(cr, scale, scale);
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_rectangle(cr, 50, 50, 1200, 700);
    cairo_set_source_rgb(cr, 0.1, 0.48, 1.0);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
  }
}
BENCHMARK_CAPTURE(bare_frame, scale1, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bare_frame, scale2, 2.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return lumo::bench::run_with_ratios(argc, argv,
                                      {{"text_commit", "text_buffer", 3.0},
                                       {"drag_frame/scale1", "bare_frame/scale1", 1.5},
                                       {"drag_frame/scale2", "bare_frame/scale2", 1.5}});
}
