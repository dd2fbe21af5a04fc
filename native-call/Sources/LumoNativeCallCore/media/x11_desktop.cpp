// The X11 desktop: displays are the XRandR monitors, windows the window manager's client list.
// Every listing and every capturer opens a connection of its own, so no thread shares one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "diagnostics/log.h"
#include "lumo/display_id.h"
#include "media/capture_thread.h"
#include "media/desktop.h"
#include "media/image.h"

namespace lumo::call_core::media {
namespace {

// Errors on our own connections (a window closed between two requests) are expected and
// ignored; errors on anyone else's (GDK's) go to the handler that was there before.
std::mutex own_displays_mutex;
std::set<Display*> own_displays;
XErrorHandler previous_handler = nullptr;

// Xlib has one error handler per process, so this one sees errors from other connections too and
// sorts them by display. The lock is released before forwarding, so the earlier handler does not
// run with own_displays_mutex held.
int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(own_displays_mutex);
    if (own_displays.contains(display)) {
      return 0;
    }
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

// Owns one X connection. A failed open leaves get() null, and root() and atom() must not be called
// then, so users check get() first.
class Connection {
 public:
  Connection() {
    static std::once_flag handler_once;
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
      return;
    }
    std::lock_guard lock(own_displays_mutex);
    own_displays.insert(m_display);
    // Installed once per process, after the first successful open. XSetErrorHandler returns the
    // handler it replaces, which is kept for forwarding; a second install would make on_x_error
    // its own predecessor and recurse.
    std::call_once(handler_once, [] { previous_handler = XSetErrorHandler(on_x_error); });
  }
  ~Connection() {
    if (m_display == nullptr) {
      return;
    }
    XCloseDisplay(m_display);
    std::lock_guard lock(own_displays_mutex);
    own_displays.erase(m_display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] Display* get() const { return m_display; }
  [[nodiscard]] Window root() const { return DefaultRootWindow(m_display); }
  Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

 private:
  Display* m_display = nullptr;
};

ClientError no_display() {
  return ClientError{ErrorKind::deviceUnavailable, "no X display to capture"};
}

// A window property as a list of 32-bit items (CARDINAL, ATOM, WINDOW), or absent.
std::optional<std::vector<unsigned long>> long_property(const Connection& x, Window window,
                                                        Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 65536 items come back; a longer list is cut there.
  if (XGetWindowProperty(x.get(), window, property, 0, 1 << 16, False, type, &actual_type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::vector<unsigned long>> values;
  // Xlib hands format-32 items back as C longs, 8 bytes each on 64-bit Linux, so the buffer must
  // be read as unsigned long and not as uint32_t. A type or format mismatch yields nullopt, while
  // a matching empty property yields an empty list, so callers test for both.
  if (actual_type == type && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.emplace(items, items + count);
  }
  XFree(data);
  return values;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, whose encoding varies and is
// converted below. The length of 65536 units allows 262144 bytes of title.
std::optional<std::string> text_property(const Connection& x, Window window) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom utf8 = x.atom("UTF8_STRING");
  if (XGetWindowProperty(x.get(), window, x.atom("_NET_WM_NAME"), 0, 1 << 16, False, utf8,
                         &actual_type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    std::optional<std::string> title;
    if (actual_type == utf8 && format == 8) {
      title.emplace(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
    if (title) {
      return title;
    }
  }
  XTextProperty property{};
  if (XGetWMName(x.get(), window, &property) == 0 || property.value == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> title;
  char** list = nullptr;
  int items = 0;
  // A positive result counts characters that could not be converted, and the list is still usable;
  // errors are negative. In that case the raw bytes are taken as they are, which need not be valid
  // UTF-8.
  if (Xutf8TextPropertyToTextList(x.get(), &property, &list, &items) >= Success && items > 0 &&
      list != nullptr) {
    title.emplace(list[0]);
  } else {
    title.emplace(reinterpret_cast<const char*>(property.value), property.nitems);
  }
  if (list != nullptr) {
    XFreeStringList(list);
  }
  XFree(property.value);
  return title;
}

std::optional<std::string> owner_class(const Connection& x, Window window) {
  XClassHint hint{};
  if (XGetClassHint(x.get(), window, &hint) == 0) {
    return std::nullopt;
  }
  std::optional<std::string> owner;
  if (hint.res_class != nullptr) {
    owner.emplace(hint.res_class);
  }
  XFree(hint.res_name);
  XFree(hint.res_class);
  return owner;
}

// Layer 0 is where ordinary application windows live: no type, or a normal or dialog window.
int window_layer(const Connection& x, Window window) {
  const auto types = long_property(x, window, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
  if (!types || types->empty()) {
    return 0;
  }
  // Just the first entry counts, since clients list types in order of preference: a list starting
  // with a dock type gives 1 even if NORMAL follows.
  const auto first = static_cast<Atom>(types->front());
  return first == x.atom("_NET_WM_WINDOW_TYPE_NORMAL") ||
                 first == x.atom("_NET_WM_WINDOW_TYPE_DIALOG")
             ? 0
             : 1;
}

// The stacking list runs bottom to top, hence the reversal. The fallback _NET_CLIENT_LIST is in
// mapping order, so reversed it gives the newest window first. With neither property the result is
// empty.
std::vector<Window> client_windows(const Connection& x) {
  auto list = long_property(x, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  if (!list) {
    list = long_property(x, x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW);
  }
  std::vector<Window> windows;
  if (list) {
    // Topmost first.
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      windows.push_back(static_cast<Window>(*it));
    }
  }
  return windows;
}

std::vector<CapturableSource> list_displays(const Connection& x) {
  std::vector<CapturableSource> displays;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(x.get(), x.root(), True, &count);
  for (int i = 0; i < count; ++i) {
    const auto& monitor = monitors[i];
    CapturableSource source;
    source.kind = CapturableSourceKind::display;
    // A monitor can have no outputs, and then outputs[0] must not be read; 0 stands in for it.
    source.id = lumo::display_id(monitor.noutput, monitor.noutput > 0 ? monitor.outputs[0] : 0,
                                 monitor.name);
    source.x = monitor.x;
    source.y = monitor.y;
    source.width = monitor.width;
    source.height = monitor.height;
    displays.push_back(source);
  }
  if (monitors != nullptr) {
    XRRFreeMonitors(monitors);
  }
  return displays;
}

std::vector<CapturableSource> list_windows(const Connection& x) {
  std::vector<CapturableSource> windows;
  const auto current = long_property(x, x.root(), x.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  // If no current desktop is published, windows are compared with desktop 0.
  const auto current_desktop = current && !current->empty() ? current->front() : 0UL;
  for (const auto window : client_windows(x)) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.get(), window, &attributes) == 0) {
      continue;  // gone since the list was read
    }
    const auto desktop = long_property(x, window, x.atom("_NET_WM_DESKTOP"), XA_CARDINAL);
    const bool this_desktop = !desktop || desktop->empty() || desktop->front() == 0xFFFFFFFFUL ||
                              desktop->front() == current_desktop;
    CapturableSource source;
    source.kind = CapturableSourceKind::window;
    source.id = static_cast<std::uint32_t>(window);
    source.title = text_property(x, window);
    source.ownerName = owner_class(x, window);
    source.onScreen = attributes.map_state == IsViewable && this_desktop;
    source.layer = window_layer(x, window);
    source.frameWidth = attributes.width;
    source.frameHeight = attributes.height;
    source.width = attributes.width;
    source.height = attributes.height;
    windows.push_back(std::move(source));
  }
  return windows;
}

// An XImage's pixels as a frame; 32-bit little-endian images copy straight, others go pixel
// by pixel.
std::optional<VideoFrame> frame_of(XImage* image) {
  if (image == nullptr || image->width <= 0 || image->height <= 0) {
    return std::nullopt;
  }
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    // One copy, rows as the server gave them; the fourth byte is left as it is (ignored).
    VideoFrame frame;
    frame.width = image->width;
    frame.height = image->height;
    frame.timestampMicros = monotonic_micros();
    const auto* data = reinterpret_cast<const std::uint8_t*>(image->data);
    // Rows without padding go in one block: at 1920 wide, 7680 bytes per line equals 1920 * 4.
    // Otherwise the padding is dropped row by row, leaving a stride of width * 4.
    if (image->bytes_per_line == image->width * 4) {
      frame.stride = image->bytes_per_line;
      frame.bgra.assign(data, data + static_cast<std::size_t>(frame.stride) * frame.height);
      return frame;
    }
    frame.stride = frame.width * 4;
    frame.bgra.reserve(static_cast<std::size_t>(frame.stride) * frame.height);
    for (int y = 0; y < image->height; ++y) {
      const auto* in = data + static_cast<std::size_t>(y) * image->bytes_per_line;
      frame.bgra.insert(frame.bgra.end(), in, in + frame.stride);
    }
    return frame;
  }
  auto frame = make_blank_frame(image->width, image->height);
  frame.timestampMicros = monotonic_micros();
  // Stretches a colour field of any width to 0..255. With the 5-bit red mask 0xF800 the shift is
  // 11 and max 31, so a field of 16 becomes 16 * 255 / 31 = 131. A zero mask has to return early,
  // because the shift loop looks for a set bit.
  const auto scale = [](unsigned long pixel, unsigned long mask) -> std::uint8_t {
    if (mask == 0) {
      return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
      ++shift;
    }
    const auto max = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
  };
  for (int y = 0; y < image->height; ++y) {
    auto* out = frame.bgra.data() + static_cast<std::size_t>(y) * frame.stride;
    for (int x = 0; x < image->width; ++x) {
      const auto pixel = XGetPixel(image, x, y);
      out[x * 4] = scale(pixel, image->blue_mask);
      out[x * 4 + 1] = scale(pixel, image->green_mask);
      out[x * 4 + 2] = scale(pixel, image->red_mask);
    }
  }
  return frame;
}

bool has_composite(const Connection& x) {
  int event = 0;
  int error = 0;
  return XCompositeQueryExtension(x.get(), &event, &error) != 0;
}

// A window's own contents (no frame of the window manager): through Composite when the
// server has it, else straight from the screen. A window kept redirected (a running share)
// comes out right even where others cover it.
std::optional<VideoFrame> grab_window(const Connection& x, Window window, bool kept = false) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x.get(), window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = nullptr;
  if (has_composite(x)) {
    // Automatic redirection gives the window a pixmap of its own while the server still paints it
    // on the screen. A single grab switches it on just for this read; a running share has done so
    // in start.
    if (!kept) {
      XCompositeRedirectWindow(x.get(), window, CompositeRedirectAutomatic);
    }
    const Pixmap pixmap = XCompositeNameWindowPixmap(x.get(), window);
    // XCompositeNameWindowPixmap returns an id at once, before the server has answered. The sync
    // makes a failure reach on_x_error, which ignores it, and the bad pixmap then shows up as a
    // null image.
    XSync(x.get(), False);
    if (pixmap != None) {
      image = XGetImage(x.get(), pixmap, 0, 0, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
      XFreePixmap(x.get(), pixmap);
    }
    if (!kept) {
      XCompositeUnredirectWindow(x.get(), window, CompositeRedirectAutomatic);
    }
  }
  // Reached without Composite or when the pixmap could not be read. For a window that is not
  // redirected this reads the screen, so parts covered by other windows do not hold its own
  // pixels, and X refuses a window that reaches past the screen edge.
  if (image == nullptr) {
    image = XGetImage(x.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  }
  auto frame = frame_of(image);
  if (image != nullptr) {
    XDestroyImage(image);
  }
  return frame;
}

// Reads from the root window, so it gets whatever the screen shows there. An area that reaches
// outside the root makes XGetImage fail, and the result is nullopt rather than a smaller picture.
std::optional<VideoFrame> grab_area(const Connection& x, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) {
    return std::nullopt;
  }
  XImage* image = XGetImage(x.get(), x.root(), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  auto frame = frame_of(image);
  if (image != nullptr) {
    XDestroyImage(image);
  }
  return frame;
}

// Draws the pointer into a frame whose top-left corner lies at (left, top) on the screen.
void draw_cursor(const Connection& x, VideoFrame& frame, int left, int top) {
  XFixesCursorImage* cursor = XFixesGetCursorImage(x.get());
  if (cursor == nullptr) {
    return;
  }
  // The reported position is the hotspot's, so the image starts xhot and yhot before it. With x
  // 500, xhot 4 and left 100 the first column is 396 in the frame; rows and columns outside the
  // frame are skipped.
  const int origin_x = cursor->x - cursor->xhot - left;
  const int origin_y = cursor->y - cursor->yhot - top;
  for (int cy = 0; cy < cursor->height; ++cy) {
    const int y = origin_y + cy;
    if (y < 0 || y >= frame.height) {
      continue;
    }
    for (int cx = 0; cx < cursor->width; ++cx) {
      const int px = origin_x + cx;
      if (px < 0 || px >= frame.width) {
        continue;
      }
      // Premultiplied ARGB in the low 32 bits.
      const auto argb = static_cast<std::uint32_t>(cursor->pixels[cy * cursor->width + cx]);
      const std::uint32_t alpha = argb >> 24;
      if (alpha == 0) {
        continue;
      }
      auto* out = frame.bgra.data() + static_cast<std::size_t>(y) * frame.stride +
                  static_cast<std::size_t>(px) * 4;
      // The colour is already multiplied by alpha, so just the background is scaled. With alpha
      // 128, colour 100 over 200 gives 100 + 200 * 127 / 255 = 199; the sum stays within 255 as
      // long as no colour exceeds its alpha.
      const std::uint32_t inverse = 255 - alpha;
      out[0] = static_cast<std::uint8_t>((argb & 0xFF) + out[0] * inverse / 255);
      out[1] = static_cast<std::uint8_t>(((argb >> 8) & 0xFF) + out[1] * inverse / 255);
      out[2] = static_cast<std::uint8_t>(((argb >> 16) & 0xFF) + out[2] * inverse / 255);
    }
  }
  XFree(cursor);
}

struct ScreenRect {
  int x, y, width, height;
};

// The windows of this process, on the screen: what a display share leaves out.
std::vector<ScreenRect> own_window_rects(const Connection& x) {
  std::vector<ScreenRect> rects;
  const auto pid = static_cast<unsigned long>(::getpid());
  const Atom pid_atom = x.atom("_NET_WM_PID");
  for (const auto window : client_windows(x)) {
    const auto owner = long_property(x, window, pid_atom, XA_CARDINAL);
    // Windows are matched by the _NET_WM_PID they publish; one without it is not counted as ours.
    if (!owner || owner->empty() || owner->front() != pid) {
      continue;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.get(), window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    int root_x = 0;
    int root_y = 0;
    Window child = None;
    // Attributes give a position relative to the parent, which is often a frame made by the window
    // manager, so the corner is translated to the root.
    XTranslateCoordinates(x.get(), window, x.root(), 0, 0, &root_x, &root_y, &child);
    rects.push_back({root_x, root_y, attributes.width, attributes.height});
  }
  return rects;
}

// Edges are clamped to the frame before the loops. A 200-wide rect at x 1900 on a display at left
// 1920 gives -20, raised to 0, for x0 and 180 for x1. A rect wholly outside ends with equal bounds
// and paints nothing.
void black_out(VideoFrame& frame, const ScreenRect& rect, int left, int top) {
  const int x0 = std::clamp(rect.x - left, 0, frame.width);
  const int x1 = std::clamp(rect.x - left + rect.width, 0, frame.width);
  const int y0 = std::clamp(rect.y - top, 0, frame.height);
  const int y1 = std::clamp(rect.y - top + rect.height, 0, frame.height);
  for (int y = y0; y < y1; ++y) {
    auto* row = frame.bgra.data() + static_cast<std::size_t>(y) * frame.stride;
    for (int px = x0; px < x1; ++px) {
      row[px * 4] = row[px * 4 + 1] = row[px * 4 + 2] = 0;
    }
  }
}

// Shared-memory reads of one screen area, reused frame after frame.
class ShmGrabber {
 public:
  // An early return leaves m_attached false, which usable() reports, and the capturer then reads
  // with grab_area instead. The size is fixed here, since each grab refills the same image.
  ShmGrabber(const Connection& x, int width, int height) : m_x(x) {
    if (!XShmQueryExtension(x.get())) {
      return;
    }
    const int screen = DefaultScreen(x.get());
    m_image =
        XShmCreateImage(x.get(), DefaultVisual(x.get(), screen),
                        static_cast<unsigned>(DefaultDepth(x.get(), screen)), ZPixmap, nullptr,
                        &m_info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (m_image == nullptr) {
      return;
    }
    m_info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(m_image->bytes_per_line) * height,
                          IPC_CREAT | 0600);
    if (m_info.shmid < 0) {
      release();
      return;
    }
    m_info.shmaddr = m_image->data = static_cast<char*>(shmat(m_info.shmid, nullptr, 0));
    m_info.readOnly = False;
    shmctl(m_info.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (m_info.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(x.get(), &m_info)) {
      m_info.shmaddr = nullptr;
      release();
      return;
    }
    // Waits until the server has handled the attach before a first grab can be asked for.
    XSync(x.get(), False);
    m_attached = true;
  }
  ~ShmGrabber() { release(); }
  ShmGrabber(const ShmGrabber&) = delete;
  ShmGrabber& operator=(const ShmGrabber&) = delete;

  [[nodiscard]] bool usable() const { return m_attached; }

  std::optional<VideoFrame> grab(int left, int top) {
    if (!m_attached || !XShmGetImage(m_x.get(), m_x.root(), m_image, left, top, AllPlanes)) {
      return std::nullopt;
    }
    // frame_of copies out of the segment, so the next grab may overwrite it while sinks still hold
    // this frame.
    return frame_of(m_image);
  }

 private:
  // Order matters: the server detaches first and the sync waits for that, then this process unmaps
  // the memory, and the image goes last. Each step resets its field, so a second call does
  // nothing.
  void release() {
    if (m_attached) {
      XShmDetach(m_x.get(), &m_info);
      XSync(m_x.get(), False);
      m_attached = false;
    }
    if (m_info.shmaddr != nullptr) {
      shmdt(m_info.shmaddr);
      m_info.shmaddr = nullptr;
    }
    if (m_image != nullptr) {
      m_image->data = nullptr;  // shared memory, not Xlib's to free
      XDestroyImage(m_image);
      m_image = nullptr;
    }
  }

  // A reference: release() still needs the connection to detach, so it must outlive the grabber.
  const Connection& m_x;
  XShmSegmentInfo m_info{};
  XImage* m_image = nullptr;
  bool m_attached = false;
};

// Frames between reads of the own-window list. At 30 frames a second, 15 means twice a second;
// each read costs several round trips to the server.
constexpr int kOwnWindowRefreshFrames = 15;

// Captures one display or window. start prepares the X resources on the caller's thread and then
// hands them to the capture loop, which alone uses them afterwards.
class X11ScreenCapturer final : public VideoCapturer {
 public:
  X11ScreenCapturer(CapturableSource source, ScreenShareCaptureOptions options)
      : m_source(std::move(source)), m_options(std::move(options)) {}
  ~X11ScreenCapturer() override { m_thread.stop(); }

  ClientResult<void> start(std::function<void(VideoFramePtr)> deliver) override {
    auto x = std::make_shared<Connection>();
    if (x->get() == nullptr) {
      return std::unexpected(no_display());
    }
    // A window closed since the listing is reported here as an error; one that vanishes later just
    // yields no frames.
    if (m_source.kind == CapturableSourceKind::window) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(x->get(), static_cast<Window>(m_source.id), &attributes) == 0) {
        return std::unexpected(
            ClientError{ErrorKind::deviceUnavailable, "screen share source not found"});
      }
    }
    std::shared_ptr<ShmGrabber> shm;
    if (m_source.kind == CapturableSourceKind::display) {
      shm = std::make_shared<ShmGrabber>(*x, m_source.width, m_source.height);
    } else if (has_composite(*x)) {
      // Redirected while the share runs; closing the connection ends it.
      XCompositeRedirectWindow(x->get(), static_cast<Window>(m_source.id),
                               CompositeRedirectAutomatic);
      m_kept = true;
    }
    // The lambda shares ownership of the connection and the grabber and keeps the cached
    // rectangles between frames. m_kept is set before this point, since the loop reads it.
    m_thread.start(m_options.fps, [this, x, shm, deliver = std::move(deliver), frames = 0,
                                   own = std::vector<ScreenRect>()]() mutable {
      auto frame = grab(*x, shm.get(), own, frames++);
      if (frame) {
        deliver(std::make_shared<const VideoFrame>(std::move(*frame)));
      }
      return true;
    });
    return {};
  }

  void stop() override { m_thread.stop(); }

  [[nodiscard]] std::string description() const override {
    return std::string(m_source.kind == CapturableSourceKind::display ? "display=" : "window=") +
           std::to_string(m_source.id);
  }

 private:
  std::optional<VideoFrame> grab(const Connection& x, ShmGrabber* shm, std::vector<ScreenRect>& own,
                                 int index) {
    std::optional<VideoFrame> frame;
    int left = m_source.x;
    int top = m_source.y;
    if (m_source.kind == CapturableSourceKind::display) {
      frame = shm != nullptr && shm->usable()
                  ? shm->grab(left, top)
                  : grab_area(x, left, top, m_source.width, m_source.height);
      if (frame && !m_options.includeCurrentApplication) {
        // Index 0 refreshes too, so the first frame already has the rectangles; frames 1 to 14
        // reuse that list.
        if (index % kOwnWindowRefreshFrames == 0) {
          own = own_window_rects(x);
        }
        for (const auto& rect : own) {
          black_out(*frame, rect, left, top);
        }
      }
    } else {
      const auto window = static_cast<Window>(m_source.id);
      frame = grab_window(x, window, m_kept);
      Window child = None;
      // For a window, left and top are replaced on each frame, so the pointer still lands right
      // after the window moves.
      XTranslateCoordinates(x.get(), window, x.root(), 0, 0, &left, &top, &child);
    }
    if (!frame) {
      return std::nullopt;
    }
    // Drawn after the black-out, so the pointer stays visible over own windows, and before
    // scaling, because its position is in screen pixels.
    if (m_options.showCursor) {
      draw_cursor(x, *frame, left, top);
    }
    const auto fitted = fit_within({frame->width, frame->height}, m_options.dimensions);
    if (fitted.width != frame->width || fitted.height != frame->height) {
      frame = resample(*frame, fitted.width, fitted.height);
    }
    return frame;
  }

  const CapturableSource m_source;
  const ScreenShareCaptureOptions m_options;
  bool m_kept = false;
  CaptureThread m_thread;
};

class X11Desktop final : public Desktop {
 public:
  ClientResult<std::vector<CapturableSource>> list_sources() override {
    const Connection x;
    if (x.get() == nullptr) {
      return std::unexpected(no_display());
    }
    auto sources = list_displays(x);
    auto windows = list_windows(x);
    sources.insert(sources.end(), windows.begin(), windows.end());
    return sources;
  }

  // A single picture at full size, without pointer or black-out. The window path leaves kept
  // false, so grab_window redirects the window for this one read.
  std::optional<VideoFrame> capture_image(const CapturableSource& source) override {
    const Connection x;
    if (x.get() == nullptr) {
      return std::nullopt;
    }
    if (source.kind == CapturableSourceKind::display) {
      return grab_area(x, source.x, source.y, source.width, source.height);
    }
    return grab_window(x, static_cast<Window>(source.id));
  }

  // Makes no X call yet; a missing display or window shows up when start is called.
  std::unique_ptr<VideoCapturer> make_capturer(const CapturableSource& source,
                                               const ScreenShareCaptureOptions& options) override {
    return std::make_unique<X11ScreenCapturer>(source, options);
  }
};

std::mutex desktop_mutex;
std::shared_ptr<Desktop> installed_desktop;

}  // namespace

std::shared_ptr<Desktop> make_x11_desktop() {
  return std::make_shared<X11Desktop>();
}

// The lock covers the choice, not the use of the result: the reference holds no ownership, so an
// installed desktop must not be replaced while a caller still uses it.
Desktop& Desktop::current() {
  static const auto kX11 = make_x11_desktop();
  std::lock_guard lock(desktop_mutex);
  return installed_desktop ? *installed_desktop : *kX11;
}

// Passing null brings back the X11 desktop.
void Desktop::install_for_tests(std::shared_ptr<Desktop> desktop) {
  std::lock_guard lock(desktop_mutex);
  installed_desktop = std::move(desktop);
}

}  // namespace lumo::call_core::media
