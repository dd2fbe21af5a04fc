// Tracks of the media room client: local microphone and camera/screen tracks, remote tracks,
// and video tracks that deliver frames to sinks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/capture_sources.h"
#include "media/media_types.h"

namespace lumo::call_core::media {

class Track {
 public:
  Track(TrackKind kind, TrackSource source, std::string name)
      : kind_(kind), source_(source), name_(std::move(name)) {}
  virtual ~Track() = default;
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  [[nodiscard]] TrackKind kind() const { return kind_; }
  [[nodiscard]] TrackSource source() const { return source_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] bool is_stopped() const { return stopped_.load(); }
  void stop() { stopped_.store(true); }

 private:
  TrackKind kind_;
  TrackSource source_;
  std::string name_;
  std::atomic<bool> stopped_{false};
};

// One decoded picture, RGBA, rows of width * 4 bytes.
struct VideoFrame {
  int width = 0;
  int height = 0;
  std::int64_t timestampMicros = 0;
  std::vector<std::uint8_t> rgba;
};

class VideoFrameSink {
 public:
  virtual ~VideoFrameSink() = default;
  // Called on the client's thread.
  virtual void on_frame(const VideoFrame& frame) = 0;
};

// A track the client's video view can render.
class VideoTrack : public Track {
 public:
  using Track::Track;

  void add_sink(std::shared_ptr<VideoFrameSink> sink);
  void remove_sink(const std::shared_ptr<VideoFrameSink>& sink);
  // Hands one frame to every sink; a stopped track delivers nothing.
  void deliver(const VideoFrame& frame);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<VideoFrameSink>> sinks_;
};

class AudioTrack : public Track {
 public:
  using Track::Track;
};

class LocalAudioTrack final : public AudioTrack {
 public:
  // Made at once; cannot fail.
  static std::shared_ptr<LocalAudioTrack> create_microphone_track(std::string name,
                                                                  AudioCaptureOptions options = {},
                                                                  bool reportStatistics = false);

  LocalAudioTrack(std::string name, AudioCaptureOptions options, bool reportStatistics)
      : AudioTrack(TrackKind::audio, TrackSource::microphone, std::move(name)),
        options_(options),
        report_statistics_(reportStatistics) {}

  [[nodiscard]] const AudioCaptureOptions& capture_options() const { return options_; }
  [[nodiscard]] bool reports_statistics() const { return report_statistics_; }

 private:
  AudioCaptureOptions options_;
  bool report_statistics_;
};

class LocalVideoTrack final : public VideoTrack {
 public:
  static std::shared_ptr<LocalVideoTrack> create_camera_track(CameraCaptureOptions options = {});
  static std::shared_ptr<LocalVideoTrack> create_screen_share_track(
      const CapturableSource& source, std::string name, ScreenShareCaptureOptions options = {});

  LocalVideoTrack(TrackSource source, std::string name, VideoDimensions dimensions, int fps)
      : VideoTrack(TrackKind::video, source, std::move(name)), dimensions_(dimensions), fps_(fps) {}

  [[nodiscard]] VideoDimensions dimensions() const { return dimensions_; }
  [[nodiscard]] int fps() const { return fps_; }
  // The display or window a screen-share track captures.
  [[nodiscard]] const std::optional<CapturableSource>& captured_source() const {
    return captured_source_;
  }

 private:
  VideoDimensions dimensions_;
  int fps_;
  std::optional<CapturableSource> captured_source_;
};

class RemoteAudioTrack final : public AudioTrack {
 public:
  RemoteAudioTrack(TrackSource source, std::string name)
      : AudioTrack(TrackKind::audio, source, std::move(name)) {}
};

class RemoteVideoTrack final : public VideoTrack {
 public:
  RemoteVideoTrack(TrackSource source, std::string name)
      : VideoTrack(TrackKind::video, source, std::move(name)) {}
};

// Whether a track object is one the video view can render.
[[nodiscard]] inline std::shared_ptr<VideoTrack> as_video_track(
    const std::shared_ptr<Track>& track) {
  return std::dynamic_pointer_cast<VideoTrack>(track);
}

// A synthetic test picture: a gradient that shifts with `index`.
[[nodiscard]] VideoFrame make_synthetic_frame(int width, int height, std::int64_t index);

}  // namespace lumo::call_core::media
