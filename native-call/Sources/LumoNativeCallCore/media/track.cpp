/*
 * Moves captured pictures to the sinks that want them and builds the frames they travel in. A
 * local video track's factory creates its capturer, and start_capture later starts it with a
 * callback into deliver, which hands each frame to the current sinks. Stopping is final, since
 * nothing resets the stopped flag and both deliver and start_capture check it. The sink list and
 * the capture state have separate mutexes, so handing out a frame does not wait for a start or
 * stop in progress.
 */
#include "media/track.h"

#include <algorithm>
#include <chrono>

#include "media/camera_capture.h"
#include "media/desktop.h"

namespace lumo::call_core::media {

// Sizes below 1 are raised to 1, so 0x0 gives a 1x1 frame of 4 bytes; callers must read the size
// back from the frame.
VideoFrame make_blank_frame(int width, int height) {
  VideoFrame frame;
  frame.width = std::max(width, 1);
  frame.height = std::max(height, 1);
  frame.stride = frame.width * 4;
  frame.bgra.resize(static_cast<std::size_t>(frame.stride) * frame.height);
  for (std::size_t i = 3; i < frame.bgra.size(); i += 4) {
    frame.bgra[i] = 0xFF;
  }
  return frame;
}

std::int64_t monotonic_micros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void VideoTrack::add_sink(std::shared_ptr<VideoFrameSink> sink) {
  std::lock_guard lock(m_mutex);
  m_sinks.push_back(std::move(sink));
}

// Removes each entry equal to the sink, so one added twice is gone after a single call.
void VideoTrack::remove_sink(const std::shared_ptr<VideoFrameSink>& sink) {
  std::lock_guard lock(m_mutex);
  std::erase(m_sinks, sink);
}

void VideoTrack::deliver(const VideoFramePtr& frame) {
  if (is_stopped() || !frame) {
    return;
  }
  // Sinks are called from a copy, without the lock, so on_frame may add or remove sinks; one
  // removed meanwhile can still get this frame.
  std::vector<std::shared_ptr<VideoFrameSink>> sinks;
  {
    std::lock_guard lock(m_mutex);
    sinks = m_sinks;
  }
  for (const auto& sink : sinks) {
    sink->on_frame(frame);
  }
}

std::shared_ptr<LocalAudioTrack> LocalAudioTrack::create_microphone_track(
    std::string name, AudioCaptureOptions options, bool report_statistics) {
  return std::make_shared<LocalAudioTrack>(std::move(name), options, report_statistics);
}

std::shared_ptr<LocalVideoTrack> LocalVideoTrack::create_camera_track(CameraCaptureOptions options,
                                                                      bool report_statistics) {
  auto track = std::make_shared<LocalVideoTrack>(TrackSource::camera, "camera", options.dimensions,
                                                 options.fps, make_camera_capturer(options));
  track->m_report_statistics = report_statistics;
  // Moved last, because the track and the capturer above are built from the same options.
  track->m_camera_options = std::move(options);
  return track;
}

std::shared_ptr<LocalVideoTrack> LocalVideoTrack::create_screen_share_track(
    const CapturableSource& source, std::string name, ScreenShareCaptureOptions options,
    bool report_statistics) {
  auto capturer = Desktop::current().make_capturer(source, options);
  auto track =
      std::make_shared<LocalVideoTrack>(TrackSource::screenShareVideo, std::move(name),
                                        options.dimensions, options.fps, std::move(capturer));
  track->m_report_statistics = report_statistics;
  track->m_captured_source = source;
  track->m_screen_share_options = std::move(options);
  return track;
}

LocalVideoTrack::~LocalVideoTrack() {
  std::lock_guard lock(m_capture_mutex);
  if (m_capturer) {
    m_capturer->stop();
  }
}

std::string LocalVideoTrack::capture_description() const {
  return m_capturer ? m_capturer->description() : std::string("device=none");
}

// Repeat calls succeed without a second start. After a failed start m_capturing stays false, so
// the caller can try again.
ClientResult<void> LocalVideoTrack::start_capture() {
  std::lock_guard lock(m_capture_mutex);
  if (m_capturing) {
    return {};
  }
  if (is_stopped()) {
    return std::unexpected(ClientError{ErrorKind::invalidState, "track is stopped"});
  }
  if (!m_capturer) {
    return std::unexpected(ClientError{ErrorKind::deviceUnavailable, "no capture device"});
  }
  // The capturer's thread holds only a weak reference: a track dropped while capturing is
  // stopped by its destructor.
  std::weak_ptr<LocalVideoTrack> weak = weak_from_this();
  auto started = m_capturer->start([weak](VideoFramePtr frame) {
    if (auto self = weak.lock()) {
      self->deliver(frame);
    }
  });
  if (!started) {
    return started;
  }
  m_capturing = true;
  return {};
}

void LocalVideoTrack::stop() {
  // The flag goes first: frames that arrive while the capturer shuts down are then dropped by
  // deliver.
  VideoTrack::stop();
  std::lock_guard lock(m_capture_mutex);
  if (m_capturer) {
    m_capturer->stop();
  }
  m_capturing = false;
}

VideoFramePtr make_synthetic_frame(int width, int height, std::int64_t index) {
  auto frame = make_blank_frame(width, height);
  frame.timestampMicros = monotonic_micros();
  std::size_t i = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      // Blue is flat and steps by 8 per index, wrapping after 32. For index 5, pixel (10, 20) gets
      // B 40, G 25, R 15.
      frame.bgra[i++] = static_cast<std::uint8_t>((index * 8) & 0xFF);
      frame.bgra[i++] = static_cast<std::uint8_t>((y + index) & 0xFF);
      frame.bgra[i++] = static_cast<std::uint8_t>((x + index) & 0xFF);
      frame.bgra[i++] = 0xFF;
    }
  }
  return std::make_shared<const VideoFrame>(std::move(frame));
}

}  // namespace lumo::call_core::media
