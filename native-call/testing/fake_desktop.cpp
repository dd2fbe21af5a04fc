#include "fake_desktop.h"

#include <utility>

#include "media/capture_thread.h"

namespace lumo::call_core::testkit {
namespace {

class FakeCapturer final : public media::VideoCapturer {
 public:
  FakeCapturer(std::weak_ptr<FakeDesktop> desktop, media::VideoFrame image, int fps)
      : desktop_(std::move(desktop)), image_(std::move(image)), fps_(fps) {}
  ~FakeCapturer() override { stop(); }

  media::ClientResult<void> start(std::function<void(media::VideoFramePtr)> deliver) override {
    if (const auto desktop = desktop_.lock()) {
      desktop->capturer_running(1);
      running_ = true;
    }
    thread_.start(fps_, [this, deliver = std::move(deliver)] {
      auto frame = std::make_shared<media::VideoFrame>(image_);
      frame->timestampMicros = media::monotonic_micros();
      deliver(std::move(frame));
      return true;
    });
    return {};
  }
  void stop() override {
    thread_.stop();
    if (std::exchange(running_, false)) {
      if (const auto desktop = desktop_.lock()) {
        desktop->capturer_running(-1);
      }
    }
  }
  [[nodiscard]] std::string description() const override { return "source=fake"; }

 private:
  std::weak_ptr<FakeDesktop> desktop_;
  media::VideoFrame image_;
  int fps_;
  bool running_ = false;
  media::CaptureThread thread_;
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
  std::lock_guard lock(mutex_);
  sources_ = std::move(sources);
}

void FakeDesktop::set_image(std::uint32_t id, media::VideoFrame image) {
  std::lock_guard lock(mutex_);
  images_[id] = std::move(image);
}

void FakeDesktop::fail_next_listing(media::ClientError error) {
  std::lock_guard lock(mutex_);
  refuse_next_ = std::move(error);
}

int FakeDesktop::running_capturers() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void FakeDesktop::capturer_running(int delta) {
  std::lock_guard lock(mutex_);
  running_ += delta;
}

media::ClientResult<std::vector<media::CapturableSource>> FakeDesktop::list_sources() {
  std::lock_guard lock(mutex_);
  if (refuse_next_) {
    auto error = *std::exchange(refuse_next_, std::nullopt);
    return std::unexpected(std::move(error));
  }
  return sources_;
}

std::optional<media::VideoFrame> FakeDesktop::capture_image(const media::CapturableSource& source) {
  std::lock_guard lock(mutex_);
  const auto it = images_.find(source.id);
  return it == images_.end() ? std::nullopt : std::optional(it->second);
}

std::unique_ptr<media::VideoCapturer> FakeDesktop::make_capturer(
    const media::CapturableSource& source, const media::ScreenShareCaptureOptions& options) {
  auto image = capture_image(source).value_or(media::make_blank_frame(16, 9));
  return std::make_unique<FakeCapturer>(weak_from_this(), std::move(image), options.fps);
}

}  // namespace lumo::call_core::testkit
