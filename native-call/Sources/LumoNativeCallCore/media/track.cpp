#include "media/track.h"

#include <algorithm>

namespace lumo::call_core::media {

void VideoTrack::add_sink(std::shared_ptr<VideoFrameSink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

void VideoTrack::remove_sink(const std::shared_ptr<VideoFrameSink>& sink) {
  std::lock_guard lock(mutex_);
  std::erase(sinks_, sink);
}

void VideoTrack::deliver(const VideoFrame& frame) {
  if (is_stopped()) {
    return;
  }
  std::vector<std::shared_ptr<VideoFrameSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  for (const auto& sink : sinks) {
    sink->on_frame(frame);
  }
}

std::shared_ptr<LocalAudioTrack> LocalAudioTrack::create_microphone_track(
    std::string name, AudioCaptureOptions options, bool reportStatistics) {
  return std::make_shared<LocalAudioTrack>(std::move(name), options, reportStatistics);
}

std::shared_ptr<LocalVideoTrack> LocalVideoTrack::create_camera_track(
    CameraCaptureOptions options) {
  return std::make_shared<LocalVideoTrack>(TrackSource::camera, "camera", options.dimensions,
                                           options.fps);
}

std::shared_ptr<LocalVideoTrack> LocalVideoTrack::create_screen_share_track(
    const CapturableSource& source, std::string name, ScreenShareCaptureOptions options) {
  auto track = std::make_shared<LocalVideoTrack>(TrackSource::screenShareVideo, std::move(name),
                                                 options.dimensions, options.fps);
  track->captured_source_ = source;
  return track;
}

VideoFrame make_synthetic_frame(int width, int height, std::int64_t index) {
  VideoFrame frame;
  frame.width = std::max(width, 1);
  frame.height = std::max(height, 1);
  frame.timestampMicros = index * 33'333;
  frame.rgba.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
  std::size_t i = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      frame.rgba[i++] = static_cast<std::uint8_t>((x + index) & 0xFF);
      frame.rgba[i++] = static_cast<std::uint8_t>((y + index) & 0xFF);
      frame.rgba[i++] = static_cast<std::uint8_t>((index * 8) & 0xFF);
      frame.rgba[i++] = 0xFF;
    }
  }
  return frame;
}

}  // namespace lumo::call_core::media
