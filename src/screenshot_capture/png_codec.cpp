/*
 * Turns RGBA images into PNG bytes in memory and back, both through libspng. Each direction
 * creates its own codec context, which is freed on every path, and shares no state with other
 * calls. Codec errors come back as failed results with libspng's text behind a "PNG codec: "
 * prefix.
 */
#include "screenshot_capture/png_codec.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace lumo::screenshot_capture {
namespace {

struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

std::string codec_error(int code) {
  return std::string("PNG codec: ") + spng_strerror(code);
}

// zlib's fastest level: captures are large and short-lived.
constexpr int kFastCompressionLevel = 1;

}  // namespace

Result<std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0)
    return fail(std::string("PNG codec: image has no pixels"));
  if (image.pixels.size() != image.row_bytes() * image.height)
    return fail(std::string("PNG codec: pixel buffer does not match the image size"));
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx)
    return fail(std::string("PNG codec: out of memory"));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kFastCompressionLevel);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  // SPNG_FMT_PNG below reads the pixels in the layout declared here, so these two fields must go
  // on matching RgbaImage's four bytes per pixel.
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int error = spng_set_ihdr(ctx.get(), &ihdr); error != 0)
    return fail(codec_error(error));
  if (int error = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(),
                                    SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
      error != 0)
    return fail(codec_error(error));
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
  if (buffer == nullptr)
    return fail(codec_error(error));
  // The finished buffer is malloc memory that libspng hands over to the caller, so it is copied
  // and then freed here.
  std::string bytes(static_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

Result<RgbaImage> decode_png(std::string_view bytes) {
  Context ctx(spng_ctx_new(0));
  if (!ctx)
    return fail(std::string("PNG codec: out of memory"));
  if (int error = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()); error != 0)
    return fail(codec_error(error));
  spng_ihdr ihdr{};
  if (int error = spng_get_ihdr(ctx.get(), &ihdr); error != 0)
    return fail(codec_error(error));
  // Widened to 64 bits first: 65536 × 65536 would wrap to 0 in 32 bits. 8192 × 8192 is exactly the
  // limit and passes.
  if (std::uint64_t{ihdr.width} * ihdr.height > kMaxImagePixels)
    return fail(std::string("PNG codec: image dimensions are too large"));
  std::size_t size = 0;
  if (int error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); error != 0)
    return fail(codec_error(error));
  RgbaImage image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.pixels.resize(size);
  // SPNG_DECODE_TRNS turns a tRNS chunk into alpha; without it such transparent pixels would come
  // out opaque.
  if (int error =
          spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
      error != 0)
    return fail(codec_error(error));
  return image;
}

}  // namespace lumo::screenshot_capture
