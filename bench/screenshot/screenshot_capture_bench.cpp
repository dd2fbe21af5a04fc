// A screenshot's start and confirmation on the X server, beside the floor of the same work.
//
// Measured: create a session (every display captured) and confirm a 1280 × 720 selection with
// an arrow, a rectangle, a text and a mosaic (crop, draw, PNG, Base64). Floor: one XShmGetImage
// of the root into a segment made once, that crop turned to RGBA and encoded by libspng with
// the codec's settings (fast level, adaptive filters). Run on a 1920 × 1080 server:
//
//   scripts/with-display build/bench/bench/screenshot/lumo_screenshot_capture_bench
#include <benchmark/benchmark.h>
#include <spng.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot/selection_confirmation.h"
#include "screenshot/x11_display_source.h"

// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

namespace window = lumo::native::window;
using lumo::screenshot::ScreenshotAnnotation;

// Both benchmarks cut out this same rectangle, so they encode the same number of pixels. It ends
// at column 1600 and row 900, and the floor's row copy relies on the root being at least that
// large.
constexpr lumo::screenshot::ScreenshotSelectionRect kRect{320, 180, 1280, 720};

// The application seen by a session that hid no window: it has none.
class NoWindowsApp final : public window::AppPort {
 public:
  window::WindowState& state() override { return m_state; }
  std::optional<lumo::framework::Window> find_window(const std::string&) override {
    return std::nullopt;
  }
  lumo::Result<void, window::BuildWindowError> build_window_from_config(const std::string&,
                                                                        bool) override {
    return lumo::fail(window::BuildWindowError{window::BuildWindowError::Kind::ConfigNotFound, ""});
  }
  lumo::Result<void> emit(const std::string&, const window::Json&) override {
    return lumo::fail(std::string("no windows"));
  }
  lumo::Result<void> emit_to(const std::string&, const std::string&, const window::Json&) override {
    return lumo::fail(std::string("no windows"));
  }
  lumo::Result<void> set_app_taskbar_visible(bool) override {
    return lumo::fail(std::string("no windows"));
  }
  lumo::Result<void> set_badge_count(const std::string&, std::optional<std::uint32_t>) override {
    return lumo::fail(std::string("no windows"));
  }
  lumo::Result<std::filesystem::path> config_dir() override {
    return lumo::fail(std::string("no configuration"));
  }
  // Ignores the delay and runs the work before returning: no event loop turns here to run it
  // later, and a real wait would be counted in the time.
  void after(std::chrono::milliseconds, std::function<void()> then) override { then(); }

 private:
  window::WindowState m_state;
};

// The marks stay within 1280 × 720, the size of kRect: the mosaic, for instance, ends at 1120 ×
// 620.
std::vector<ScreenshotAnnotation> annotations() {
  using lumo::screenshot::ArrowAnnotation;
  using lumo::screenshot::MosaicAnnotation;
  using lumo::screenshot::RectangleAnnotation;
  using lumo::screenshot::TextAnnotation;
  ArrowAnnotation arrow;
  arrow.points = {{100, 100}, {600, 400}};
  arrow.color = "#ff3b30";
  arrow.stroke_width = 6;
  return {
      {arrow},
      {RectangleAnnotation{{700, 80, 400, 260}, "#34c759", 4}},
      {TextAnnotation{{120, 520}, "Invoice 2041: totals do not match", "#007aff", 28}},
      {MosaicAnnotation{{800, 420, 320, 200}, 12}},
  };
}

void BM_StartAndConfirm(benchmark::State& state) {
  NoWindowsApp app;
  const auto marks = annotations();
  // Renders on the calling thread and hands over the result before returning, so the drawing and
  // encoding fall inside the timed iteration.
  const lumo::screenshot::RunRender inline_render =
      [](std::function<lumo::screenshot::RenderResult()> render,
         lumo::screenshot::RenderDone then) { then(render()); };
  const lumo::screenshot::Clock clock = [] { return std::chrono::system_clock::now(); };
  // One store serves all iterations, while the display source is built anew in each, so its
  // construction is part of the measured time.
  lumo::screenshot::ScreenshotSessionStore store;
  std::size_t png_bytes = 0;
  for (auto _ : state) {
    lumo::screenshot::X11DisplaySource source({});
    auto started = lumo::screenshot::create_screenshot_session(store, source, clock, {});
    if (!started) {
      state.SkipWithError(started.error().error.message.c_str());
      break;
    }
    // The render runs inline, so the answer comes before the call returns.
    lumo::screenshot::RenderResult confirmed =
        lumo::fail(lumo::screenshot::ScreenshotCommandError::make("captureFailed", "no answer"));
    // The result starts as the "no answer" failure. If the callback were not called before this
    // returns, the check below would stop the run with that message.
    lumo::screenshot::confirm_screenshot_selection(
        store, app, {started->session_id, started->displays.front().id, kRect, marks},
        inline_render,
        [&confirmed](lumo::screenshot::RenderResult done) { confirmed = std::move(done); });
    if (!confirmed) {
      state.SkipWithError(confirmed.error().message.c_str());
      break;
    }
    // Base64 turns 3 bytes into 4 characters, so 4000 characters count as 3000 bytes; padding can
    // make this at most 2 bytes too high. The counter keeps the size from the last completed
    // iteration.
    png_bytes = confirmed->image_base64.size() * 3 / 4;
    benchmark::DoNotOptimize(confirmed->image_base64.data());
  }
  state.counters["png_bytes"] = static_cast<double>(png_bytes);
}
// Wall time, because the X server's share of the work happens in another process and would be
// missing from this one's CPU time.
BENCHMARK(BM_StartAndConfirm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The root in a shared segment, made once for the whole run.
struct RootSegment {
  Display* display = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  // Stays false on each early return of the constructor, so the benchmark has one flag to test and
  // the destructor knows whether the server must detach.
  bool attached = false;

  // The image is created first without data, since its bytes_per_line gives the size of the
  // segment. The segment is then mapped here, and after that attached by the server.
  RootSegment() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr || XShmQueryExtension(display) == 0)
      return;
    const int screen = DefaultScreen(display);
    image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                            ZPixmap, nullptr, &segment, DisplayWidth(display, screen),
                            DisplayHeight(display, screen));
    if (image == nullptr)
      return;
    segment.shmid =
        shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (segment.shmid < 0)
      return;
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Marks the segment for removal at once, so the kernel frees it after the last detach even if
    // the process dies early. Linux still lets the server attach by id while the mapping made
    // above exists.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    segment.readOnly = False;
    attached = XShmAttach(display, &segment) != 0;
    // Waits until the server has handled the attach, which keeps that work out of the first timed
    // capture.
    XSync(display, False);
  }
  // Undoes whatever part of the setup was reached: server side first, then the local mapping, the
  // image, and last the display that the earlier calls need.
  ~RootSegment() {
    if (attached)
      XShmDetach(display, &segment);
    // A null address means shmat was not reached; -1 is its failure value. Neither may be passed
    // to shmdt.
    if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1))
      shmdt(segment.shmaddr);
    if (image != nullptr) {
      // The pixels lived in the segment, not in a heap block owned by the image, so the image must
      // not keep a pointer to them when it is destroyed.
      image->data = nullptr;
      XDestroyImage(image);
    }
    if (display != nullptr)
      XCloseDisplay(display);
  }
};

void BM_FloorShmGetAndEncode(benchmark::State& state) {
  RootSegment root;
  // The copy below steps 4 bytes a pixel and expects blue in the lowest byte, so other layouts are
  // refused.
  if (!root.attached || root.image->bits_per_pixel != 32 || root.image->byte_order != LSBFirst) {
    state.SkipWithError("needs MIT-SHM and a 32-bit little-endian root");
    return;
  }
  // Allocated once, outside the timed loop: 1280 × 720 × 4 = 3,686,400 bytes, the exact length the
  // encoder is given.
  std::vector<std::uint8_t> rgba(std::size_t{kRect.width} * kRect.height * 4);
  std::size_t png_bytes = 0;
  for (auto _ : state) {
    if (XShmGetImage(root.display, DefaultRootWindow(root.display), root.image, 0, 0, AllPlanes) ==
        0) {
      state.SkipWithError("XShmGetImage failed");
      break;
    }
    for (std::uint32_t y = 0; y < kRect.height; ++y) {
      // Start of the crop's row y. With 7680 bytes a line, as on a 1920-wide root, y = 0 starts at
      // 180 × 7680 + 320 × 4 = 1,383,680.
      const auto* src = reinterpret_cast<const std::uint8_t*>(root.image->data) +
                        std::size_t(kRect.y + y) * root.image->bytes_per_line + kRect.x * 4;
      std::uint8_t* dst = rgba.data() + std::size_t{y} * kRect.width * 4;
      for (std::uint32_t x = 0; x < kRect.width; ++x, src += 4, dst += 4) {
        // Swaps blue and red and makes the pixel opaque: 0x3478f6 lies in memory as f6 78 34 and
        // comes out as 34 78 f6 ff.
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
      }
    }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
    spng_ihdr ihdr{};
    ihdr.width = kRect.width;
    ihdr.height = kRect.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    int error =
        spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    // The buffer passes to the caller here, so it outlives the context and is released with free
    // below. After a failed encode it stays null and error keeps the encoder's code.
    void* png = error == 0 ? spng_get_png_buffer(ctx, &size, &error) : nullptr;
    spng_ctx_free(ctx);
    if (png == nullptr) {
      state.SkipWithError(spng_strerror(error));
      break;
    }
    png_bytes = size;
    benchmark::DoNotOptimize(png);
    std::free(png);
  }
  state.counters["png_bytes"] = static_cast<double>(png_bytes);
}
BENCHMARK(BM_FloorShmGetAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fills the root's background with screen-like content (flat runs, mid-grey texture and colour
// blocks) so that the captures have something to compress; a black root would time only the
// copies.
bool paint_root() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return false;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  const unsigned depth = DefaultDepth(display, screen);
  const Pixmap pixmap = XCreatePixmap(display, root, width, height, depth);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0, nullptr,
                               width, height, 32, 0);
  // Comes from malloc because XDestroyImage releases the data with free.
  image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * height));
  // A fixed seed gives the same picture on each run at a given size, so PNG sizes and times stay
  // comparable.
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      unsigned long pixel = 0xf4f5f7;  // the page
      // Every third band of 24 rows holds text, first rows 24 to 47. In it, 9 of every 63 columns
      // stay blank as gaps between words, and about 35% of the other pixels (90 of 256) are dark.
      if ((y / 24) % 3 == 1 && (x / 9) % 7 != 0)
        pixel = (seed >> 24) < 90 ? 0x202124 : 0xf4f5f7;  // lines of "text"
      else if ((x / 240 + y / 180) % 5 == 0)
        pixel = 0x3478f6 + ((x ^ y) & 0x0f);  // tinted panels
      XPutPixel(image, x, y, pixel);
    }
  }
  const GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
  // Setting the background does not repaint the window; the clear does. The server keeps the
  // pixmap's content for the window, so its id can be freed below.
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XFreeGC(display, gc);
  XDestroyImage(image);
  XFreePixmap(display, pixmap);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace

// The root is painted before either benchmark runs, so both capture the same content.
int main(int argc, char** argv) {
  if (!paint_root()) {
    std::fprintf(stderr, "no X server: run under scripts/with-display\n");
    return 1;
  }
  return lumo::bench::run_with_ratio(argc, argv, "BM_StartAndConfirm", "BM_FloorShmGetAndEncode",
                                     1.5);
}
