#include "native/tray/tray_icon.h"

#include <spng.h>

#include <memory>

#include "app_icon/app_icon.h"

namespace lumo::native::tray {
namespace {

// Larger images are refused before anything is allocated for them.
constexpr std::uint32_t kMaxDecodedSide = 8192;

struct SpngContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

std::span<const std::uint8_t> embedded_icon_png() {
  return app_icon::icon_png(1024);
}

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
  std::unique_ptr<spng_ctx, SpngContextFree> context(spng_ctx_new(0));
  if (!context)
    return std::nullopt;
  if (spng_set_image_limits(context.get(), kMaxDecodedSide, kMaxDecodedSide) != 0 ||
      spng_set_png_buffer(context.get(), png.data(), png.size()) != 0) {
    return std::nullopt;
  }
  spng_ihdr header{};
  if (spng_get_ihdr(context.get(), &header) != 0)
    return std::nullopt;
  std::size_t size = 0;
  if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0)
    return std::nullopt;
  RgbaImage image{header.width, header.height, std::vector<std::uint8_t>(size)};
  // tRNS turns the transparent colour of grey, RGB and palette images into alpha.
  if (spng_decode_image(context.get(), image.pixels.data(), size, SPNG_FMT_RGBA8,
                        SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  return image;
}

RgbaImage badged_icon(RgbaImage icon, std::uint32_t count, bool with_badge) {
  if (with_badge && count > 0)
    draw_unread_badge(icon, count);
  return icon;
}

std::optional<RgbaImage> tray_icon_image(std::uint32_t count, bool with_badge) {
  static const std::optional<RgbaImage> icon = decode_png_rgba(embedded_icon_png());
  if (!icon)
    return std::nullopt;
  return badged_icon(*icon, count, with_badge);
}

}  // namespace lumo::native::tray
