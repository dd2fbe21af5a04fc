/*
 * Decodes encoded image bytes into RGBA rasters with a GdkPixbufLoader and moves such rasters to
 * and from the GTK clipboard. A write goes from Base64 text to bytes to raster on the caller's
 * thread, then posts the raster to the main thread, where it becomes a pixbuf. A read chains two
 * GTK callbacks, first the offered targets, then the bytes of the chosen one, with one
 * heap-allocated request carrying the caller's callback between them. Both directions pass through
 * decode_image, so the same pixel bound holds for copied and pasted images.
 */
#include "screenshot/image_clipboard.h"

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lumo/base64.h"
#include "screenshot_capture/png_codec.h"

namespace lumo::screenshot {
namespace {

using screenshot_capture::kMaxImagePixels;
using screenshot_capture::RgbaImage;

// Drops one reference, so a GObjectPtr must be built from a pointer whose reference the caller
// owns. unique_ptr skips the deleter for null, so a failed constructor call needs no special care.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, Unref>;

std::string too_large(std::int64_t width, std::int64_t height) {
  return fmt::format("image is too large: {}x{} pixels (at most {})", width, height,
                     kMaxImagePixels);
}

// Carries the size handler's verdict back to decode_image, which owns it on its stack and hands
// the signal a raw pointer.
struct SizeCheck {
  int width = 0;
  int height = 0;
  bool refused = false;
};

// Before the loader allocates anything: an image over the pixel bound is scaled to nothing,
// which every GdkPixbuf loader refuses.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->width = width;
  check->height = height;
  // Both sides are widened before multiplying: 65536 x 65536 is 2^32 and would overflow an int.
  // The bound itself is allowed, so 8192 x 8192 (2^26) passes and 8193 x 8192 does not.
  if (width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
    check->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

RgbaImage to_rgba(GdkPixbuf* pixbuf) {
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  image.pixels.resize(image.row_bytes() * image.height);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != 0;
  // Pixbuf rows may be padded: five RGB pixels take 15 bytes, yet the next row usually starts at
  // 16. Each row is therefore located by the stride and not by where the previous one ended.
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const guint8* in = source + stride * y;
    std::uint8_t* out = image.pixel(0, y);
    // Both sides hold the same four bytes per pixel here, so a row is copied whole, without its
    // padding.
    if (channels == 4 && alpha) {
      std::memcpy(out, in, image.row_bytes());
      continue;
    }
    for (std::uint32_t x = 0; x < image.width; ++x, in += channels, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = alpha ? in[3] : 255;
    }
  }
  return image;
}

// The pixbuf owns a copy of the pixels, freed with it.
GdkPixbuf* to_pixbuf(const RgbaImage& image) {
  auto* copy = static_cast<guint8*>(g_memdup2(image.pixels.data(), image.pixels.size()));
  return gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.row_bytes()),
      [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
}

// Asks GdkPixbuf which formats it can load now, matching the name exactly, case included. The list
// nodes are ours to free, the formats they point to are not; each array of type names is freed
// even when the match ends the search.
bool is_pixbuf_mime_type(const char* mime) {
  GSList* formats = gdk_pixbuf_get_formats();
  bool found = false;
  for (GSList* at = formats; at != nullptr && !found; at = at->next) {
    auto* format = static_cast<GdkPixbufFormat*>(at->data);
    gchar** types = gdk_pixbuf_format_get_mime_types(format);
    for (gchar** type = types; type != nullptr && *type != nullptr && !found; ++type)
      found = std::strcmp(*type, mime) == 0;
    g_strfreev(types);
  }
  g_slist_free(formats);
  return found;
}

// Passed through GTK as a bare pointer. Each callback takes it back into a unique_ptr first, so
// every return path frees it unless it is released to the next step.
struct ReadRequest {
  std::function<void(Result<std::optional<std::string>>)> done;
};

void on_contents(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<ReadRequest> request(static_cast<ReadRequest*>(user));
  const int length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  // A negative length means the transfer failed. Zero counts as delivered and yields an empty
  // string, not "no image".
  if (length < 0) {
    request->done(fail(std::string("the clipboard owner did not send the image")));
    return;
  }
  const guchar* bytes = gtk_selection_data_get_data(data);
  // Copied because GTK owns the selection data and frees it after the callback.
  request->done(std::optional<std::string>(
      std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))));
}

void on_targets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer user) {
  std::unique_ptr<ReadRequest> request(static_cast<ReadRequest*>(user));
  // PNG first: no loss, and what this application writes.
  GdkAtom chosen = GDK_NONE;
  for (gint i = 0; i < count && chosen == GDK_NONE; ++i) {
    gchar* name = gdk_atom_name(targets[i]);
    if (std::strcmp(name, "image/png") == 0)
      chosen = targets[i];
    g_free(name);
  }
  // Otherwise the first offered image type that GdkPixbuf can load wins, in the owner's order.
  // With text/plain, image/jpeg and image/bmp offered, that is image/jpeg.
  for (gint i = 0; i < count && chosen == GDK_NONE; ++i) {
    gchar* name = gdk_atom_name(targets[i]);
    if (g_str_has_prefix(name, "image/") && is_pixbuf_mime_type(name))
      chosen = targets[i];
    g_free(name);
  }
  // No usable target is a success holding nothing, not an error. A count of zero or less skips
  // both loops and ends here too.
  if (chosen == GDK_NONE) {
    request->done(std::optional<std::string>());
    return;
  }
  // From here on_contents owns the request and must answer it.
  gtk_clipboard_request_contents(clipboard, chosen, on_contents, request.release());
}

}  // namespace

Result<RgbaImage> decode_image(std::string_view bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  SizeCheck check;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &check);
  GError* error = nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                              bytes.size(), &error) != 0;
  // The loader has to be closed before its last reference goes. Close may report into `error` only
  // after a successful write, since a GError that is already set must not be overwritten.
  if (!check.refused && written) {
    gdk_pixbuf_loader_close(loader.get(), &error);
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  // Tested after the close, because short input may not be parsed until then and the size handler
  // can run that late. It comes before the loader's own error, so the caller reads the size
  // message.
  if (check.refused) {
    g_clear_error(&error);
    return fail(too_large(check.width, check.height));
  }
  if (error != nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return fail(std::move(text));
  }
  // Borrowed from the loader, which frees it on return; to_rgba copies the pixels out before that.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr)
    return fail(std::string("the image data could not be decoded"));
  return to_rgba(pixbuf);
}

Result<void> set_clipboard_image(const RgbaImage& image) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr)
    return fail(std::string("the clipboard is not available: no display"));
  GObjectPtr<GdkPixbuf> pixbuf(to_pixbuf(image));
  if (!pixbuf)
    return fail(std::string("the image could not be handed to the clipboard"));
  // The clipboard takes its own reference, so ours can be dropped on return.
  gtk_clipboard_set_image(clipboard, pixbuf.get());
  // Offered to the clipboard manager (when one runs) as the application ends, so a copied
  // screenshot outlives the process.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

void request_clipboard_image_bytes(std::function<void(Result<std::optional<std::string>>)> done) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) {
    done(fail(std::string("the clipboard is not available: no display")));
    return;
  }
  // on_targets takes ownership of the request.
  gtk_clipboard_request_targets(clipboard, on_targets, new ReadRequest{std::move(done)});
}

void write_image_clipboard(const framework::AppHandle& app,
                           const std::optional<std::string>& image_base64,
                           std::function<void(Result<void>)> done) {
  if (!image_base64) {
    done(fail(std::string("missing image_base64")));
    return;
  }
  auto bytes = base64_decode(*image_base64);
  if (!bytes) {
    done(fail(std::move(bytes.error())));
    return;
  }
  auto image = decode_image(*bytes);
  if (!image) {
    done(fail(std::move(image.error())));
    return;
  }
  // Copies of the closure share one pixel buffer, which can reach 2^28 bytes at the pixel bound.
  auto shared = std::make_shared<const RgbaImage>(std::move(*image));
  // A closure dropped unrun (the loop stopping) takes `done` with it unanswered.
  auto posted = app.post_to_main_thread([shared, done] { done(set_clipboard_image(*shared)); });
  // The closure took a copy of `done`, so it can still be called here.
  if (!posted)
    done(fail(std::move(posted.error())));
}

void read_image_clipboard(const framework::AppHandle& app,
                          std::function<void(ClipboardRead)> done) {
  auto posted = app.post_to_main_thread([app, done] {
    request_clipboard_image_bytes([app, done](Result<std::optional<std::string>> bytes) {
      if (!bytes) {
        done(fail(std::move(bytes.error())));
        return;
      }
      // An empty clipboard is reported as success without a payload.
      if (!*bytes) {
        done(std::optional<ClipboardImagePayload>());
        return;
      }
      // Decoding and encoding are slow for a large image: off the main thread.
      app.spawn_blocking([encoded = std::move(**bytes), done] {
        auto image = decode_image(encoded);
        if (!image) {
          done(fail(std::move(image.error())));
          return;
        }
        // Encoded afresh whatever the source format was, so the "image/png" in the payload holds
        // for a copied JPEG as well.
        auto png = screenshot_capture::encode_png(*image);
        if (!png) {
          done(fail(std::move(png.error())));
          return;
        }
        done(std::optional<ClipboardImagePayload>(
            ClipboardImagePayload{base64_encode(*png), "image/png", image->width, image->height}));
      });
    });
  });
  if (!posted)
    done(fail(std::move(posted.error())));
}

}  // namespace lumo::screenshot
