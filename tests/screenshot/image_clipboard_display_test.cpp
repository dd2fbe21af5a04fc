/*
 * Checks the clipboard image code against a live X server, with GTK in this process as the
 * selection owner. Images go in through set_clipboard_image or write_image_clipboard and come back
 * either over a second X connection or through request_clipboard_image_bytes, then are decoded and
 * compared pixel by pixel. Both ways of reading depend on this thread turning the main loop, since
 * the owner can't answer otherwise. The tests share one clipboard, so each sets the content it
 * needs first.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <optional>
#include <thread>

#include "display_test_support.h"
#include "fake_display_source.h"
#include "lumo/base64.h"
#include "screenshot/image_clipboard.h"
#include "screenshot_capture/png_codec.h"

// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lumo::screenshot {
namespace {

using screenshot_capture::RgbaImage;
using testing::solid_image;
using testing_support::pump_until;

// Asks the CLIPBOARD owner for `target` over a connection of its own, as another program would,
// while this thread keeps GTK's main loop (the owner) turning.
std::optional<std::string> read_selection(const char* target) {
  std::optional<std::string> out;
  std::atomic<bool> done = false;
  // The X calls wait on a reply that GTK sends from the calling thread, so they need a thread of
  // their own. Doing both on one thread would leave the request unanswered.
  std::thread reader([&] {
    Display* x = XOpenDisplay(nullptr);
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
    const Atom property = XInternAtom(x, "LUMO_TEST_SELECTION", False);
    // The owner stores the converted data in `property` on `window`, then sends SelectionNotify.
    // The flush is needed because the loop below sleeps while nothing is pending.
    XConvertSelection(x, clipboard, XInternAtom(x, target, False), property, window, CurrentTime);
    XFlush(x);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      // XNextEvent blocks when the queue is empty, so it is called only once something is pending.
      // That keeps the five second deadline in force.
      if (XPending(x) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      XEvent event;
      XNextEvent(x, &event);
      if (event.type != SelectionNotify)
        continue;
      // A property of None means the owner refused the target, and `out` stays empty.
      if (event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so 1 << 24 allows 64 MiB. True deletes the
        // property once it has been read to its end.
        XGetWindowProperty(x, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                           &items, &left, &data);
        if (data != nullptr) {
          out = std::string(reinterpret_cast<const char*>(data), items * (format / 8));
          XFree(data);
        }
      }
      break;
    }
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    done = true;
  });
  // The reader gives up waiting after 5 seconds, inside this limit of 8. `out` is read only after
  // the join, so it needs no lock of its own.
  pump_until([&] { return done.load(); }, std::chrono::milliseconds(8000));
  reader.join();
  return out;
}

// There are three outcomes to tell apart: an error, success without an image (the inner optional
// is empty), and success with bytes. A callback that never comes is turned into the error "no
// answer".
Result<std::optional<std::string>> request_bytes() {
  std::optional<Result<std::optional<std::string>>> answer;
  request_clipboard_image_bytes([&answer](auto bytes) { answer = std::move(bytes); });
  EXPECT_TRUE(pump_until([&] { return answer.has_value(); }));
  return answer ? *answer : fail(std::string("no answer"));
}

// The two marked corners make flipped rows, swapped channels or lost alpha show up in a
// comparison. Both sides must be at least 1, or `width - 1` wraps. At 1 × 1 both marks land on the
// same pixel, giving {250, 200, 30, 128}.
RgbaImage pattern(std::uint32_t width, std::uint32_t height) {
  RgbaImage image = solid_image(width, height, {10, 200, 30, 255});
  image.pixel(width - 1, height - 1)[0] = 250;
  image.pixel(0, 0)[3] = 128;
  return image;
}

TEST(ImageClipboardDisplayTest, AWrittenImageReadsBackFromASecondConnection) {
  const RgbaImage image = pattern(9, 5);
  ASSERT_TRUE(set_clipboard_image(image));
  auto png = read_selection("image/png");
  ASSERT_TRUE(png);
  auto decoded = decode_image(*png);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 9u);
  EXPECT_EQ(decoded->height, 5u);
  EXPECT_EQ(decoded->pixels, image.pixels);

  // And through the application's own read path.
  auto bytes = request_bytes();
  ASSERT_TRUE(bytes && *bytes);
  EXPECT_EQ(decode_image(**bytes)->pixels, image.pixels);
}

TEST(ImageClipboardDisplayTest, OneByOneAndJpegInPngOut) {
  ASSERT_TRUE(set_clipboard_image(pattern(1, 1)));
  auto one = read_selection("image/png");
  ASSERT_TRUE(one);
  EXPECT_EQ(decode_image(*one)->width, 1u);

  // A JPEG decodes by content to RGBA of its size.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
  // The fill colour is packed as RRGGBBAA, so blue is 0xa0. The pixbuf has no alpha channel, and
  // the 255 expected below comes from decoding.
  gdk_pixbuf_fill(pixbuf, 0x2060a0ff);
  gchar* jpeg = nullptr;
  gsize length = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &jpeg, &length, "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
  auto decoded = decode_image(std::string_view(jpeg, length));
  g_free(jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 16u);
  EXPECT_EQ(decoded->pixel(3, 3)[3], 255);
  // JPEG is lossy, so blue may be off by up to 6 from 160.
  EXPECT_NEAR(decoded->pixel(3, 3)[2], 0xa0, 6);
}

TEST(ImageClipboardDisplayTest, TextOnlyReadsAsNoImage) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "just text", -1);
  auto bytes = request_bytes();
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(*bytes);
}

// The bitwise CRC-32 that PNG chunks carry. `0u - (crc & 1u)` is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers with the high byte first: 40000 is 0x9C40 and becomes 00 00 9C 40.
std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

TEST(ImageClipboardDisplayTest, BadInputFailsAndKeepsTheEarlierImage) {
  const RgbaImage earlier = pattern(4, 3);
  ASSERT_TRUE(set_clipboard_image(earlier));
  const std::string png = *screenshot_capture::encode_png(pattern(2, 2));
  const std::string base64 = base64_encode(png);
  std::string unpadded = base64;
  while (!unpadded.empty() && unpadded.back() == '=')
    unpadded.pop_back();
  // A PNG whose header claims 40000 × 40000 pixels.
  const std::string ihdr = "IHDR" + be32(40000) + be32(40000) + std::string("\x08\x06\0\0\0", 5);
  // The checksums cover the chunk type and data but not the length, so `ihdr` and `idat` both
  // begin with their type. The lengths count data alone: 4 + 4 + 5 = 13 for the header and 16
  // here. With matching checksums, the claimed size is what gets refused.
  const std::string idat = "IDAT" + std::string(16, '\0');
  const std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr +
                           be32(crc32(ihdr)) + be32(16) + idat + be32(crc32(idat));
  // Guards the "no padding" case: if this PNG's length were a multiple of three, its base64 would
  // have no `=` to strip and the input would be valid.
  ASSERT_NE(unpadded, base64);
  const framework::AppHandle no_app;
  for (const auto& [name, input] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"missing", std::nullopt},
           {"no padding", unpadded},
           {"data prefix", "data:image/png;base64," + base64},
           {"not an image", base64_encode("hello")},
           {"huge header", base64_encode(huge)}}) {
    // Each fails before reaching the main loop, so the answer comes at once.
    std::optional<Result<void>> answer;
    write_image_clipboard(no_app, input, [&answer](Result<void> done) { answer = done; });
    ASSERT_TRUE(answer) << name;
    const Result<void>& written = *answer;
    ASSERT_FALSE(written) << name;
    if (name == "missing") {
      EXPECT_EQ(written.error(), "missing image_base64");
    }
    if (name == "huge header") {
      EXPECT_EQ(written.error(), "image is too large: 40000x40000 pixels (at most 67108864)");
    }
  }
  // Read after all five failures, so a failed write that cleared or replaced the clipboard would
  // show here.
  auto still = read_selection("image/png");
  ASSERT_TRUE(still);
  EXPECT_EQ(decode_image(*still)->pixels, earlier.pixels);
}

}  // namespace
}  // namespace lumo::screenshot
