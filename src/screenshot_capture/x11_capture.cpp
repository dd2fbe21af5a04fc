/*
 * Reads the monitor layout and screen pixels from an X server and turns the pixels into RGBA
 * images. Opening a connection records the root size and the extensions on offer; a capture clips
 * its area to that root, tries shared memory and falls back to a plain image request. Xlib reports
 * protocol errors through one process-wide handler, so a global map under a mutex keeps the first
 * error text per connection, and sync_errors collects it after a request.
 */
#include "screenshot_capture/x11_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <fmt/format.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>

#include "lumo/display_id.h"
#include "screenshot_capture/pixel_conversion.h"

namespace lumo::screenshot_capture {
namespace {

// Xlib has one error handler per process. Errors on our capture connections are recorded for
// the caller; every other connection's errors go to the handler that was there before (GDK's).
std::mutex g_errors_lock;
// A key marks a connection as ours even while its text is empty; errors on a connection without a
// key are passed on.
std::map<::Display*, std::string> g_errors;  // connection → first error text since the trap
XErrorHandler g_previous_handler = nullptr;

int record_error(::Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(g_errors_lock);
    auto found = g_errors.find(display);
    if (found != g_errors.end()) {
      if (found->second.empty()) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        found->second = text[0] != '\0' ? text : fmt::format("X error {}", event->error_code);
      }
      return 0;
    }
  }
  // Called after the lock is released, so the foreign handler does not run while we hold it.
  return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

void install_error_handler() {
  static std::once_flag once;
  // Once per process: a second XSetErrorHandler would return record_error itself, which would then
  // call itself without end.
  std::call_once(once, [] { g_previous_handler = XSetErrorHandler(record_error); });
}

// Waits for the server to process every request so far and answers the first error recorded
// on the connection since the previous call (clearing it).
std::optional<std::string> sync_errors(::Display* display) {
  // Comes before the lock: XSync can run record_error on this thread, which takes the same
  // non-recursive mutex.
  XSync(display, False);
  std::lock_guard lock(g_errors_lock);
  auto& text = g_errors[display];
  if (text.empty())
    return std::nullopt;
  return std::exchange(text, std::string());
}

// With these masks and the low byte first, pixel 0x00112233 lies in memory as 33 22 11 00, the
// blue, green, red order that convert_bgr_rows expects.
bool is_standard_layout(const XImage& image) {
  return image.byte_order == LSBFirst && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
         image.blue_mask == 0xff && (image.bits_per_pixel == 32 || image.bits_per_pixel == 24);
}

// Any other visual (other channel order, 16-bit colour, MSB first): pixel by pixel through
// the image's masks.
RgbaImage convert_by_masks(XImage& image, std::uint32_t width, std::uint32_t height) {
  auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint8_t {
    // A zero mask has no lowest set bit and would lead to a division by zero below.
    if (mask == 0)
      return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    // Scales the channel to 0..255. For mask 0xf800 the shift is 11 and max is 31, so a value of
    // 16 gives 16 × 255 / 31 = 131, and 31 gives 255.
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
  };
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(out.row_bytes() * height);
  std::uint8_t* write = out.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x, write += 4) {
      const unsigned long pixel = XGetPixel(&image, static_cast<int>(x), static_cast<int>(y));
      write[0] = channel(pixel, image.red_mask);
      write[1] = channel(pixel, image.green_mask);
      write[2] = channel(pixel, image.blue_mask);
      write[3] = 255;
    }
  }
  return out;
}

Result<RgbaImage, ScreenshotError> convert_image(XImage& image, std::uint32_t width,
                                                 std::uint32_t height) {
  if (!is_standard_layout(image))
    return convert_by_masks(image, width, height);
  // Only a view into the image's memory. The converted result holds its own pixels, so callers may
  // destroy the image afterwards.
  PixelRows rows;
  rows.data = reinterpret_cast<const std::uint8_t*>(image.data);
  rows.length =
      static_cast<std::size_t>(image.bytes_per_line) * static_cast<std::size_t>(image.height);
  rows.width = width;
  rows.height = height;
  rows.bytes_per_row = static_cast<std::size_t>(image.bytes_per_line);
  rows.bits_per_pixel = static_cast<std::uint32_t>(image.bits_per_pixel);
  rows.has_alpha = image.depth == 32;
  return convert_bgr_rows(rows);
}

}  // namespace

// Owns the connection and closes it. The root size is read once, in open, and captures are clipped
// to that size for as long as the object lives.
struct X11Connection::Impl {
  ::Display* display = nullptr;
  ::Window root = 0;
  std::uint32_t root_width = 0;
  std::uint32_t root_height = 0;
  bool has_monitors = false;  // RandR 1.5
  bool has_shm = false;

  ~Impl() {
    if (display == nullptr)
      return;
    XCloseDisplay(display);
    // Closing can still report errors through record_error, which needs both the entry and the
    // lock, so the erase comes after it.
    std::lock_guard lock(g_errors_lock);
    g_errors.erase(display);
  }

  // XShmGetImage into a fresh segment; nothing when shared memory is refused (a remote server,
  // a full segment table), so the caller falls back to XGetImage.
  std::optional<Result<RgbaImage, ScreenshotError>> capture_shm(int x, int y, std::uint32_t width,
                                                                std::uint32_t height) {
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const auto depth = static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display)));
    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, width, height);
    if (image == nullptr)
      return std::nullopt;
    const auto size = static_cast<std::size_t>(image->bytes_per_line) * height;
    segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      XDestroyImage(image);
      return std::nullopt;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Marked for removal at once: the segment goes away with the last detach, on every path.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
      image->data = nullptr;
      XDestroyImage(image);
      return std::nullopt;
    }
    segment.readOnly = False;
    // XShmAttach only sends a request; a refusal arrives as an X error, so sync_errors must run
    // before the segment is used. Our own attachment keeps the segment alive, and Linux lets the
    // server attach although it is already marked for removal.
    const bool attached = XShmAttach(display, &segment) != 0 && !sync_errors(display);
    std::optional<Result<RgbaImage, ScreenshotError>> result;
    if (attached) {
      // Once attached, a failure here is the final result and not an empty optional, so capture
      // does not try again with XGetImage.
      const bool got = XShmGetImage(display, root, image, x, y, AllPlanes) != 0;
      if (auto error = sync_errors(display); error || !got)
        result = fail(ScreenshotError::capture_failed(error ? *error : "X image is empty"));
      else
        result = convert_image(*image, width, height);
      XShmDetach(display, &segment);
      // Makes sure the server has handled the detach before our own mapping goes.
      XSync(display, False);
    }
    shmdt(segment.shmaddr);
    // The pixels belong to the segment, so the pointer is cleared before XDestroyImage, which
    // otherwise frees an image's data with it.
    image->data = nullptr;
    XDestroyImage(image);
    return result;
  }

  Result<RgbaImage, ScreenshotError> capture_plain(int x, int y, std::uint32_t width,
                                                   std::uint32_t height) {
    XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    // Collected whether or not an image came back, so that an error from this request is not
    // blamed on a later one.
    auto error = sync_errors(display);
    if (image == nullptr)
      return fail(ScreenshotError::capture_failed(error ? *error : "X image is empty"));
    auto converted = convert_image(*image, width, height);
    XDestroyImage(image);
    return converted;
  }
};

X11Connection::X11Connection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
X11Connection::~X11Connection() = default;

Result<std::unique_ptr<X11Connection>, ScreenshotError> X11Connection::open(
    const std::string& display_name) {
  install_error_handler();
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (impl->display == nullptr) {
    const char* name = display_name.empty() ? XDisplayName(nullptr) : display_name.c_str();
    return fail(ScreenshotError::capture_failed(
        fmt::format("cannot open X display \"{}\"", name != nullptr ? name : "")));
  }
  {
    std::lock_guard lock(g_errors_lock);
    // Creates the empty entry, so errors from here on are recorded and not passed to the previous
    // handler.
    g_errors[impl->display];
  }
  const int screen = DefaultScreen(impl->display);
  impl->root = RootWindow(impl->display, screen);
  impl->root_width = static_cast<std::uint32_t>(DisplayWidth(impl->display, screen));
  impl->root_height = static_cast<std::uint32_t>(DisplayHeight(impl->display, screen));
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // XRRGetMonitors needs RandR 1.5: version 1.4 gives false, 1.5 and 2.0 give true.
  impl->has_monitors = XRRQueryExtension(impl->display, &event_base, &error_base) != 0 &&
                       XRRQueryVersion(impl->display, &major, &minor) != 0 &&
                       (major > 1 || (major == 1 && minor >= 5));
  impl->has_shm = XShmQueryExtension(impl->display) != 0;
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<X11Connection>(new X11Connection(std::move(impl)));
}

Result<std::vector<MonitorArea>, ScreenshotError> X11Connection::monitors() {
  auto& impl = *m_impl;
  if (!impl.has_monitors)
    return std::vector<MonitorArea>{{0, 0, 0, impl.root_width, impl.root_height}};
  int count = 0;
  XRRMonitorInfo* list = XRRGetMonitors(impl.display, impl.root, True, &count);
  auto error = sync_errors(impl.display);
  if (list == nullptr || count < 0 || error) {
    if (list != nullptr)
      XRRFreeMonitors(list);
    return fail(ScreenshotError::capture_failed(fmt::format(
        "XRRGetMonitors failed: {}", error ? *error : std::string("the server sent no reply"))));
  }
  std::vector<MonitorArea> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto& monitor = list[i];
    // The first output is read only when the monitor has one; otherwise 0 stands in for it.
    const std::uint32_t id = lumo::display_id(
        monitor.noutput, monitor.noutput > 0 ? monitor.outputs[0] : 0, monitor.name);
    // Clamped before the cast: a width of -1 would otherwise become 4294967295.
    out.push_back({id, monitor.x, monitor.y, static_cast<std::uint32_t>(std::max(monitor.width, 0)),
                   static_cast<std::uint32_t>(std::max(monitor.height, 0))});
  }
  XRRFreeMonitors(list);
  return out;
}

Result<RgbaImage, ScreenshotError> X11Connection::capture(const MonitorArea& area) {
  auto& impl = *m_impl;
  // The part of the monitor that lies on the root window.
  const std::int64_t left = std::max<std::int64_t>(area.x, 0);
  const std::int64_t top = std::max<std::int64_t>(area.y, 0);
  // The sum is taken in 64 bits so that it cannot overflow. On a root 1920 wide, a monitor at x =
  // -100 with width 1920 gives left 0 and right 1820, so 1820 columns are captured.
  const std::int64_t right =
      std::min<std::int64_t>(std::int64_t{area.x} + area.width, impl.root_width);
  const std::int64_t bottom =
      std::min<std::int64_t>(std::int64_t{area.y} + area.height, impl.root_height);
  if (right <= left || bottom <= top)
    return fail(ScreenshotError::capture_failed("X image is empty"));
  // Both fit in int: they are at least 0 and below the root size, which itself came from an int.
  const auto x = static_cast<int>(left);
  const auto y = static_cast<int>(top);
  const auto width = static_cast<std::uint32_t>(right - left);
  const auto height = static_cast<std::uint32_t>(bottom - top);
  if (impl.has_shm) {
    if (auto captured = impl.capture_shm(x, y, width, height))
      return std::move(*captured);
  }
  return impl.capture_plain(x, y, width, height);
}

}  // namespace lumo::screenshot_capture
