/*
 * Decides whether a camera may be used, finds the V4L2 nodes and turns what they deliver into BGRA
 * frames. `make_camera_capturer` picks the pattern or the device capturer; both run a step on a
 * `CaptureThread` that hands each new frame to `deliver` on that thread. The device path goes from
 * `start`, which opens and configures a node, to `read_one`, which polls, reads and converts. The
 * format fields are written before the thread starts and only read by it.
 */
#include "media/camera_capture.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "diagnostics/log.h"
#include "media/capture_thread.h"
#include "media/client_queue.h"

namespace lumo::call_core::media {
namespace {

// Bounds each wait for a frame, and so how long `stop` waits on a camera that sends nothing.
constexpr int kPollMillis = 100;

// `control` is the ioctl matching how `fd` was opened: `v4l2_ioctl` for the capturer,
// `plain_ioctl` for the permission probe.
bool is_capture_node(int fd, int (*control)(int, unsigned long, ...)) {
  v4l2_capability caps{};
  if (control(fd, VIDIOC_QUERYCAP, &caps) != 0) {
    return false;
  }
  // `capabilities` covers the whole physical device, `device_caps` this node alone. A webcam's
  // metadata node would pass as a capture node if the first were used when the second is filled
  // in.
  const auto flags =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  return (flags & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

// Gives `ioctl` the signature `is_capture_node` takes. Exactly one pointer must follow `request`,
// since one is always read.
int plain_ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  return ::ioctl(fd, request, arg);
}

std::uint8_t clamp_byte(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

class PatternCapturer final : public VideoCapturer {
 public:
  PatternCapturer(VideoDimensions size, int fps)
      : m_pattern(make_test_pattern(size.width, size.height)), m_fps(fps) {}
  // The step reads `m_pattern` through `this`, so the thread has to end before the members go.
  ~PatternCapturer() override { m_thread.stop(); }

  ClientResult<void> start(std::function<void(VideoFramePtr)> deliver) override {
    m_thread.start(m_fps, [this, deliver = std::move(deliver)] {
      // Each delivery gets its own copy of the bars, so the timestamp of a frame already handed
      // out never changes.
      auto frame = std::make_shared<VideoFrame>(m_pattern);
      frame->timestampMicros = monotonic_micros();
      deliver(std::move(frame));
      return true;
    });
    return {};
  }
  void stop() override { m_thread.stop(); }
  [[nodiscard]] std::string description() const override { return "device=test-pattern"; }

 private:
  const VideoFrame m_pattern;
  const int m_fps;
  CaptureThread m_thread;
};

class V4l2Capturer final : public VideoCapturer {
 public:
  explicit V4l2Capturer(CameraCaptureOptions options) : m_options(std::move(options)) {}
  ~V4l2Capturer() override { stop(); }

  ClientResult<void> start(std::function<void(VideoFramePtr)> deliver) override {
    for (const auto& node : video_device_nodes()) {
      // Non-blocking, so that the poll in `read_one` remains the only wait for a frame.
      const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        continue;
      }
      // A node that is no capture node or accepts neither format is closed, and the search goes on
      // with the next.
      if (!is_capture_node(fd, v4l2_ioctl) || !configure(fd)) {
        v4l2_close(fd);
        continue;
      }
      m_fd = fd;
      m_device = node;
      break;
    }
    if (m_fd < 0) {
      return std::unexpected(ClientError{ErrorKind::deviceUnavailable, "no camera device found"});
    }
    m_buffer.resize(m_image_size);
    // A rate of 0 leaves the pacing to `read_one`, which waits for the device itself.
    m_thread.start(0, [this, deliver = std::move(deliver)] { return read_one(deliver); });
    return {};
  }

  void stop() override {
    // The thread goes first, as `read_one` uses the descriptor. Setting it to -1 afterwards lets
    // the destructor call `stop` again without a second close.
    m_thread.stop();
    if (m_fd >= 0) {
      v4l2_close(m_fd);
      m_fd = -1;
    }
  }

  [[nodiscard]] std::string description() const override {
    return "device=" + (m_device.empty() ? std::string("default") : m_device);
  }

 private:
  // Tries YUYV, then BGR24, and fills the format fields from what the driver granted, which may
  // differ from the size asked for.
  bool configure(int fd) {
    for (const auto format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_BGR24}) {
      v4l2_format f{};
      f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      f.fmt.pix.width = static_cast<std::uint32_t>(m_options.dimensions.width);
      f.fmt.pix.height = static_cast<std::uint32_t>(m_options.dimensions.height);
      f.fmt.pix.pixelformat = format;
      f.fmt.pix.field = V4L2_FIELD_ANY;
      // A driver may answer with another format instead of failing, so success alone does not
      // prove that the converters can read the data.
      if (v4l2_ioctl(fd, VIDIOC_S_FMT, &f) != 0 || f.fmt.pix.pixelformat != format ||
          f.fmt.pix.width == 0 || f.fmt.pix.height == 0) {
        continue;
      }
      m_format = format;
      // Two YUYV pixels share one U and V, so an odd width loses its last column: 641 becomes 640.
      m_width = static_cast<int>(f.fmt.pix.width) & ~1;
      m_height = static_cast<int>(f.fmt.pix.height);
      m_bytes_per_line = static_cast<int>(f.fmt.pix.bytesperline);
      // Lower bound for a line length reported as zero or too small. At 640 x 480, YUYV needs 1280
      // bytes a line and 614400 an image; BGR24 needs 1920 a line.
      const int minimum = format == V4L2_PIX_FMT_YUYV ? m_width * 2 : m_width * 3;
      m_bytes_per_line = std::max(m_bytes_per_line, minimum);
      m_image_size = std::max<std::size_t>(f.fmt.pix.sizeimage,
                                           static_cast<std::size_t>(m_bytes_per_line) * m_height);
      v4l2_streamparm parm{};
      parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      parm.parm.capture.timeperframe = {1, static_cast<std::uint32_t>(m_options.fps)};
      (void)v4l2_ioctl(fd, VIDIOC_S_PARM, &parm);  // a fixed-rate camera keeps its own
      return true;
    }
    return false;
  }

  // One step of the capture thread. True means try again, also when there was no frame; false ends
  // the thread for good.
  bool read_one(const std::function<void(VideoFramePtr)>& deliver) {
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kPollMillis);
    if (ready <= 0) {
      // A timeout or an interrupted poll goes back to the loop, which then checks whether it
      // should stop.
      return ready == 0 || errno == EINTR;
    }
    const auto got = v4l2_read(m_fd, m_buffer.data(), m_buffer.size());
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        return true;
      }
      diagnostics::log_warn("[NativeCallCore] phase=camera event=read_failed device=" + m_device +
                            " errno=" + std::to_string(errno));
      return false;
    }
    if (static_cast<std::size_t>(got) < static_cast<std::size_t>(m_bytes_per_line) * m_height) {
      return true;  // a short read is a torn picture: skip it
    }
    auto frame = std::make_shared<VideoFrame>(make_blank_frame(m_width, m_height));
    frame->timestampMicros = monotonic_micros();
    if (m_format == V4L2_PIX_FMT_YUYV) {
      yuyv_to_bgra(m_buffer.data(), m_bytes_per_line, m_width, m_height, frame->bgra.data(),
                   frame->stride);
    } else {
      bgr24_to_bgra(m_buffer.data(), m_bytes_per_line, m_width, m_height, frame->bgra.data(),
                    frame->stride);
    }
    deliver(std::move(frame));
    return true;
  }

  const CameraCaptureOptions m_options;
  int m_fd = -1;
  std::string m_device;
  std::uint32_t m_format = 0;
  int m_width = 0;
  int m_height = 0;
  int m_bytes_per_line = 0;
  std::size_t m_image_size = 0;
  std::vector<std::uint8_t> m_buffer;
  CaptureThread m_thread;
};

}  // namespace

// Never deleted, so a request still queued with `this` cannot outlive it.
CameraPermission& CameraPermission::shared() {
  static auto* permission = new CameraPermission();
  return *permission;
}

int CameraPermission::authorization_status() const {
  {
    std::lock_guard lock(m_mutex);
    if (m_override) {
      return m_override->status;
    }
  }
  if (camera_pattern_mode()) {
    return 3;
  }
  // Only access errors count as refusals; a node failing otherwise is ignored. One refused and one
  // usable node give 3, a single refused node gives 2, and no nodes at all give 3.
  int refused = 0;
  int usable = 0;
  for (const auto& node : video_device_nodes()) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) {
        ++refused;
      }
      continue;
    }
    if (is_capture_node(fd, plain_ioctl)) {
      ++usable;
    }
    ::close(fd);
  }
  return refused > 0 && usable == 0 ? 2 : 3;
}

void CameraPermission::request_access(std::function<void(bool granted)> done) {
  ClientQueue::shared().post([this, done = std::move(done)] {
    bool granted = false;
    {
      std::lock_guard lock(m_mutex);
      ++m_requests;
      if (m_override) {
        granted = m_override->grant;
        // The answer is remembered, as a system remembers the user's choice.
        m_override->status = granted ? 3 : 2;
      }
    }
    // Runs after the lock is released, because `authorization_status` takes the same non-recursive
    // mutex. A refusal by the override stays one: its status is now 2.
    if (!granted) {
      granted = authorization_status() == 3;
    }
    done(granted);
  });
}

void CameraPermission::override_for_tests(std::optional<int> status, bool grant_on_request) {
  std::lock_guard lock(m_mutex);
  // Each call restarts the request count, also one that removes the override.
  m_requests = 0;
  if (status) {
    m_override = Override{*status, grant_on_request};
  } else {
    m_override.reset();
  }
}

int CameraPermission::requests_for_tests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

bool camera_pattern_mode() {
  const char* mode = std::getenv("LUMO_CALL_TEST_CAMERA");
  return mode != nullptr && std::string_view(mode) == "pattern";
}

std::vector<std::string> video_device_nodes() {
  std::vector<std::string> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const auto name = entry.path().filename().string();
    // The length check drops a bare "video", for which `all_of` would hold on an empty range.
    if (name.starts_with("video") && name.size() > 5 &&
        std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      nodes.push_back(entry.path().string());
    }
  }
  // video2 before video10.
  std::ranges::sort(nodes, [](const std::string& a, const std::string& b) {
    // The paths differ only in their digits, so a shorter one has the smaller number, and equal
    // lengths compare digit by digit.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return nodes;
}

std::unique_ptr<VideoCapturer> make_camera_capturer(const CameraCaptureOptions& options) {
  if (camera_pattern_mode()) {
    return std::make_unique<PatternCapturer>(options.dimensions, options.fps);
  }
  return std::make_unique<V4l2Capturer>(options);
}

VideoFrame make_test_pattern(int width, int height) {
  auto frame = make_blank_frame(width, height);
  for (int y = 0; y < frame.height; ++y) {
    auto* row = frame.bgra.data() + static_cast<std::size_t>(y) * frame.stride;
    for (int x = 0; x < frame.width; ++x) {
      // Scales the column to one of eight bars: at width 640, x = 79 gives 0 and x = 80 gives 1.
      const auto rgb = kTestPatternColours[std::min(x * 8 / frame.width, 7)];
      // The colours are 0xRRGGBB and the frame wants blue first: yellow, 0xFFFF00, is stored as 00
      // FF FF FF.
      row[x * 4 + 0] = static_cast<std::uint8_t>(rgb & 0xFF);
      row[x * 4 + 1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
      row[x * 4 + 2] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
      row[x * 4 + 3] = 0xFF;
    }
  }
  return frame;
}

// Each four input bytes, Y0 U Y1 V, become two pixels that share U and V. The factors are scaled
// by 256, and the 128 in `c` rounds the shift. White (Y 235, U and V 128) gives c = 65390, and
// 65390 >> 8 = 255; black (Y 16) gives 0. Strong colours can leave 0 to 255, hence the clamp.
void yuyv_to_bgra(const std::uint8_t* src, int src_stride, int width, int height, std::uint8_t* dst,
                  int dst_stride) {
  for (int y = 0; y < height; ++y) {
    const auto* in = src + static_cast<std::size_t>(y) * src_stride;
    auto* out = dst + static_cast<std::size_t>(y) * dst_stride;
    for (int x = 0; x + 1 < width; x += 2, in += 4) {
      const int u = in[1] - 128;
      const int v = in[3] - 128;
      for (int k = 0; k < 2; ++k) {
        // Fixed-point BT.601: 1.164 (Y - 16), 1.596 V, 0.391 U + 0.813 V, 2.018 U.
        const int c = 298 * (in[k * 2] - 16) + 128;
        *out++ = clamp_byte((c + 516 * u) >> 8);
        *out++ = clamp_byte((c - 100 * u - 208 * v) >> 8);
        *out++ = clamp_byte((c + 409 * v) >> 8);
        *out++ = 0xFF;
      }
    }
  }
}

// The byte order already matches, so only the alpha is added; both strides are honoured because
// lines may be padded.
void bgr24_to_bgra(const std::uint8_t* src, int src_stride, int width, int height,
                   std::uint8_t* dst, int dst_stride) {
  for (int y = 0; y < height; ++y) {
    const auto* in = src + static_cast<std::size_t>(y) * src_stride;
    auto* out = dst + static_cast<std::size_t>(y) * dst_stride;
    for (int x = 0; x < width; ++x, in += 3) {
      *out++ = in[0];
      *out++ = in[1];
      *out++ = in[2];
      *out++ = 0xFF;
    }
  }
}

}  // namespace lumo::call_core::media
