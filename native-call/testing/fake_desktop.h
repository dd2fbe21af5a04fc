// Test-only desktop in place of the X11 one: listed sources, the picture each shows, one
// refusal of the next listing. Its capturers send that picture at the requested rate.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/desktop.h"

namespace lumo::call_core::testkit {

class FakeDesktop final : public media::Desktop, public std::enable_shared_from_this<FakeDesktop> {
 public:
  // Puts a new fake desktop in place of the X11 one; `uninstall` puts that back.
  static std::shared_ptr<FakeDesktop> install();
  static void uninstall();

  void set_sources(std::vector<media::CapturableSource> sources);
  // The picture of a source by id; without one no preview is made and captures are black.
  void set_image(std::uint32_t id, media::VideoFrame image);
  void fail_next_listing(media::ClientError error);
  // How many capturers are picturing right now.
  [[nodiscard]] int running_capturers() const;

  media::ClientResult<std::vector<media::CapturableSource>> list_sources() override;
  std::optional<media::VideoFrame> capture_image(const media::CapturableSource& source) override;
  std::unique_ptr<media::VideoCapturer> make_capturer(
      const media::CapturableSource& source,
      const media::ScreenShareCaptureOptions& options) override;

  void capturer_running(int delta);

 private:
  mutable std::mutex m_mutex;
  std::vector<media::CapturableSource> m_sources;
  std::map<std::uint32_t, media::VideoFrame> m_images;
  std::optional<media::ClientError> m_refuse_next;
  int m_running = 0;
};

}  // namespace lumo::call_core::testkit
