// The local camera: the permission the system grants, the first V4L2 capture node through
// libv4l2, and a built-in test pattern (LUMO_CALL_TEST_CAMERA=pattern).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/media_types.h"
#include "media/track.h"

namespace lumo::call_core::media {

// Whether this process may use a camera: 0 not determined, 1 restricted, 2 denied,
// 3 authorized. Linux has no prompt: the answer follows the device nodes' access rights.
class CameraPermission {
 public:
  static CameraPermission& shared();

  // 2 when at least one /dev/video* capture node exists and every one refuses to open with
  // EACCES or EPERM; otherwise 3 (pattern mode always 3).
  [[nodiscard]] int authorization_status() const;
  // Answers on the client's thread.
  void request_access(std::function<void(bool granted)> done);

  // Tests: a fixed status, and the answer a request gets; absent returns to the devices.
  void override_for_tests(std::optional<int> status, bool grant_on_request = true);
  [[nodiscard]] int requests_for_tests() const;

 private:
  CameraPermission() = default;
  struct Override {
    int status;
    bool grant;
  };
  mutable std::mutex m_mutex;
  std::optional<Override> m_override;
  int m_requests = 0;
};

// LUMO_CALL_TEST_CAMERA=pattern: cameras show the built-in bars instead of a device.
[[nodiscard]] bool camera_pattern_mode();

// The /dev/video* nodes, in name order.
[[nodiscard]] std::vector<std::string> video_device_nodes();

// Pattern mode's bars, or the first capture node; the device opens when the track starts.
[[nodiscard]] std::unique_ptr<VideoCapturer> make_camera_capturer(
    const CameraCaptureOptions& options);

// Eight vertical bars of fixed colours, left to right: white, yellow, cyan, green, magenta,
// red, blue, black.
inline constexpr std::uint32_t kTestPatternColours[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                                         0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
[[nodiscard]] VideoFrame make_test_pattern(int width, int height);

// Packed YUYV (BT.601, limited range) to BGRA with opaque alpha. `width` is even.
void yuyv_to_bgra(const std::uint8_t* src, int src_stride, int width, int height, std::uint8_t* dst,
                  int dst_stride);
// Packed BGR24 to BGRA with opaque alpha.
void bgr24_to_bgra(const std::uint8_t* src, int src_stride, int width, int height,
                   std::uint8_t* dst, int dst_stride);

}  // namespace lumo::call_core::media
