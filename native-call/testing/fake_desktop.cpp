/*
 * Stands in for the real desktop in tests, serving the sources and pictures a test has set.
 * make_capturer copies a source's picture into a FakeCapturer, which delivers copies of it from
 * its CaptureThread. Capturers report starts and stops through capturer_running, so a test can
 * count those still active. One mutex guards the sources, pictures, pending refusal and count.
 */
#include "fake_desktop.h"

#include <utility>

#include "media/capture_thread.h"

namespace lumo::call_core::testkit {
namespace {

// Holds the desktop weakly, so a capturer neither keeps it alive nor fails when it is gone; only
// the counting is skipped.
class FakeCapturer final : public media::VideoCapturer {
 public:
  FakeCapturer(std::weak_ptr<FakeDesktop> desktop, media::VideoFrame image, int fps)
      : m_desktop(std::move(desktop)), m_image(std::move(image)), m_fps(fps) {}
  ~FakeCapturer() override { stop(); }

  media::ClientResult<void> start(std::function<void(media::VideoFramePtr)> deliver) override {
    if (const auto desktop = m_desktop.lock()) {
      desktop->capturer_running(1);
      m_running = true;
    }
    m_thread.start(m_fps, [this, deliver = std::move(deliver)] {
      // Each delivery gets its own copy and timestamp, since the receiver shares ownership and may
      // keep the frame.
      auto frame = std::make_shared<media::VideoFrame>(m_image);
      frame->timestampMicros = media::monotonic_micros();
      deliver(std::move(frame));
      return true;
    });
    return {};
  }
  void stop() override {
    m_thread.stop();
    // The exchange makes the count drop once per counted start, although the destructor calls stop
    // again after an explicit one.
    if (std::exchange(m_running, false)) {
      if (const auto desktop = m_desktop.lock()) {
        desktop->capturer_running(-1);
      }
    }
  }
  [[nodiscard]] std::string description() const override { return "source=fake"; }

 private:
  std::weak_ptr<FakeDesktop> m_desktop;
  media::VideoFrame m_image;
  int m_fps;
  bool m_running = false;
  media::CaptureThread m_thread;
};

}  // namespace

std::shared_ptr<FakeDesktop> FakeDesktop::install() {
  auto desktop = std::make_shared<FakeDesktop>();
  media::Desktop::install_for_tests(desktop);
  return desktop;
}

void FakeDesktop::uninstall() {
  media::Desktop::install_for_tests(nullptr);
}

void FakeDesktop::set_sources(std::vector<media::CapturableSource> sources) {
  std::lock_guard lock(m_mutex);
  m_sources = std::move(sources);
}

void FakeDesktop::set_image(std::uint32_t id, media::VideoFrame image) {
  std::lock_guard lock(m_mutex);
  m_images[id] = std::move(image);
}

void FakeDesktop::fail_next_listing(media::ClientError error) {
  std::lock_guard lock(m_mutex);
  m_refuse_next = std::move(error);
}

int FakeDesktop::running_capturers() const {
  std::lock_guard lock(m_mutex);
  return m_running;
}

void FakeDesktop::capturer_running(int delta) {
  std::lock_guard lock(m_mutex);
  m_running += delta;
}

media::ClientResult<std::vector<media::CapturableSource>> FakeDesktop::list_sources() {
  std::lock_guard lock(m_mutex);
  if (m_refuse_next) {
    // Empties the slot, so the following listing succeeds.
    auto error = *std::exchange(m_refuse_next, std::nullopt);
    return std::unexpected(std::move(error));
  }
  return m_sources;
}

std::optional<media::VideoFrame> FakeDesktop::capture_image(const media::CapturableSource& source) {
  std::lock_guard lock(m_mutex);
  const auto it = m_images.find(source.id);
  return it == m_images.end() ? std::nullopt : std::optional(it->second);
}

std::unique_ptr<media::VideoCapturer> FakeDesktop::make_capturer(
    const media::CapturableSource& source, const media::ScreenShareCaptureOptions& options) {
  // capture_image takes the mutex itself, so it must not be held here. A source without a picture
  // gets a blank 16 by 9 frame.
  auto image = capture_image(source).value_or(media::make_blank_frame(16, 9));
  return std::make_unique<FakeCapturer>(weak_from_this(), std::move(image), options.fps);
}

}  // namespace lumo::call_core::testkit
