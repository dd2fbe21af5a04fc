// Paints one overlay view with cairo: the capture, dimmed outside the selection, the selection
// border, the annotations and the live preview clipped to the selection, the text draft, the
// toolbar and the style popup. Reads the state only; the context's user space is view points.
#pragma once

#include <cairo.h>

#include <memory>

#include "screenshot_overlay/overlay_state.h"

namespace lumo::screenshot_overlay {

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// The captured image as a cairo surface (premultiplied ARGB), made once per view; null for an
// image whose pixel buffer does not match its size.
[[nodiscard]] CairoSurface capture_surface(const screenshot::SharedRgbaImage& image);

// An opaque capture surface with the overlay's dimming already over it, so that a frame copies it
// instead of dimming the capture again; null for a capture with transparent pixels.
[[nodiscard]] CairoSurface dimmed_surface(cairo_surface_t* capture);

// Paints the whole view. `capture` (may be null) is drawn under the dimming, one image pixel per
// 1 / scale points. `dimmed`, the dimmed_surface of `capture` (may be null), paints the same
// pixels in fewer passes.
void draw_overlay(cairo_t* cr, const OverlayViewState& state, cairo_surface_t* capture,
                  cairo_surface_t* dimmed = nullptr);

}  // namespace lumo::screenshot_overlay
