// A real V4L2 camera, when this machine has one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/camera_capture.h"

namespace {

using namespace lumo::call_core::media;

// The test skips, one condition after another, when there is no usable camera. It fails only once
// a device has started and then delivers no picture within five seconds, or a picture of the wrong
// shape.
TEST(CameraDevice, TheFirstCaptureNodeDeliversPictures) {
  if (camera_pattern_mode()) {
    GTEST_SKIP() << "LUMO_CALL_TEST_CAMERA=pattern is set";
  }
  if (video_device_nodes().empty()) {
    GTEST_SKIP() << "no /dev/video* node on this machine";
  }
  if (CameraPermission::shared().authorization_status() != 3) {
    GTEST_SKIP() << "the video nodes refuse this user";
  }
  auto capturer = make_camera_capturer(CameraCaptureOptions{});
  std::mutex mutex;
  std::condition_variable arrived;
  VideoFramePtr frame;
  // The callback can run on another thread, so the frame is handed over under the mutex.
  const auto started = capturer->start([&](VideoFramePtr f) {
    std::lock_guard lock(mutex);
    frame = std::move(f);
    arrived.notify_all();
  });
  if (!started) {
    GTEST_SKIP() << "no capture node could be opened: " << started.error().description();
  }
  std::unique_lock lock(mutex);
  const bool got =
      arrived.wait_for(lock, std::chrono::seconds(5), [&] { return frame != nullptr; });
  // The lock is released before stop(), because a callback waiting for the mutex could otherwise
  // hold up the stop.
  lock.unlock();
  capturer->stop();
  ASSERT_TRUE(got) << capturer->description();
  EXPECT_GT(frame->width, 0);
  // Four bytes per pixel with no padding at the end of a row.
  EXPECT_EQ(frame->stride, frame->width * 4);
  EXPECT_EQ(frame->bgra.size(), static_cast<std::size_t>(frame->stride) * frame->height);
}

}  // namespace
