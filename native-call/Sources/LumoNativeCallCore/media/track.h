// Tracks of the media room client: local microphone and camera/screen tracks, remote tracks,
// and video tracks that deliver frames to sinks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
      : m_kind(kind), m_source(source), m_name(std::move(name)) {}
  virtual ~Track() = default;
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  [[nodiscard]] TrackKind kind() const { return m_kind; }
  [[nodiscard]] TrackSource source() const { return m_source; }
  [[nodiscard]] const std::string& name() const { return m_name; }
  [[nodiscard]] bool is_stopped() const { return m_stopped.load(); }
  virtual void stop() { m_stopped.store(true); }

 private:
  TrackKind m_kind;
  TrackSource m_source;
  std::string m_name;
  std::atomic<bool> m_stopped{false};
};

// One picture as X11 gives it: bytes B, G, R, A per pixel (A carries no meaning and is
// ignored), rows of `stride` bytes. Made once, then shared between sinks and never changed.
struct VideoFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  // Monotonic clock, microseconds: when the picture was captured.
  std::int64_t timestampMicros = 0;
  std::vector<std::uint8_t> bgra;

  [[nodiscard]] const std::uint8_t* pixel(int x, int y) const {
    return bgra.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
  }
};
using VideoFramePtr = std::shared_ptr<const VideoFrame>;

// A blank frame of the given size (stride width * 4), every pixel opaque black.
[[nodiscard]] VideoFrame make_blank_frame(int width, int height);
// Microseconds of the monotonic clock.
[[nodiscard]] std::int64_t monotonic_micros();

class VideoFrameSink {
 public:
  virtual ~VideoFrameSink() = default;
  // Called on the thread that delivers (a capturer's or the client's); must not block long.
  virtual void on_frame(const VideoFramePtr& frame) = 0;
};

// A track the client's video view can render.
class VideoTrack : public Track {
 public:
  using Track::Track;

  void add_sink(std::shared_ptr<VideoFrameSink> sink);
  void remove_sink(const std::shared_ptr<VideoFrameSink>& sink);
  // Hands one frame to every sink; a stopped track delivers nothing.
  void deliver(const VideoFramePtr& frame);

 private:
  std::mutex m_mutex;
  std::vector<std::shared_ptr<VideoFrameSink>> m_sinks;
};

// The source of a local video track's pictures: a camera or a screen.
class VideoCapturer {
 public:
  virtual ~VideoCapturer() = default;
  // Opens the device or source and delivers frames from a thread of its own until `stop`.
  virtual ClientResult<void> start(std::function<void(VideoFramePtr)> deliver) = 0;
  // Returns once no frame is being delivered any more; safe to call twice.
  virtual void stop() = 0;
  // key=value text for diagnostics and the transport ("device=/dev/video0").
  [[nodiscard]] virtual std::string description() const = 0;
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
                                                                  bool report_statistics = false);

  LocalAudioTrack(std::string name, AudioCaptureOptions options, bool report_statistics)
      : AudioTrack(TrackKind::audio, TrackSource::microphone, std::move(name)),
        m_options(options),
        m_report_statistics(report_statistics) {}

  [[nodiscard]] const AudioCaptureOptions& capture_options() const { return m_options; }
  [[nodiscard]] bool reports_statistics() const { return m_report_statistics; }

 private:
  AudioCaptureOptions m_options;
  bool m_report_statistics;
};

class LocalVideoTrack final : public VideoTrack,
                              public std::enable_shared_from_this<LocalVideoTrack> {
 public:
  // Made at once; the camera or screen opens when the track is published.
  static std::shared_ptr<LocalVideoTrack> create_camera_track(CameraCaptureOptions options = {},
                                                              bool report_statistics = false);
  static std::shared_ptr<LocalVideoTrack> create_screen_share_track(
      const CapturableSource& source, std::string name, ScreenShareCaptureOptions options = {},
      bool report_statistics = false);

  LocalVideoTrack(TrackSource source, std::string name, VideoDimensions dimensions, int fps,
                  std::unique_ptr<VideoCapturer> capturer)
      : VideoTrack(TrackKind::video, source, std::move(name)),
        m_dimensions(dimensions),
        m_fps(fps),
        m_capturer(std::move(capturer)) {}
  ~LocalVideoTrack() override;

  [[nodiscard]] VideoDimensions dimensions() const { return m_dimensions; }
  [[nodiscard]] int fps() const { return m_fps; }
  [[nodiscard]] bool reports_statistics() const { return m_report_statistics; }
  [[nodiscard]] const std::optional<CameraCaptureOptions>& camera_options() const {
    return m_camera_options;
  }
  [[nodiscard]] const std::optional<ScreenShareCaptureOptions>& screen_share_options() const {
    return m_screen_share_options;
  }
  // The display or window a screen-share track captures.
  [[nodiscard]] const std::optional<CapturableSource>& captured_source() const {
    return m_captured_source;
  }
  [[nodiscard]] std::string capture_description() const;

  // Client-internal, on the client's thread: opens the capture (once) and stops it.
  ClientResult<void> start_capture();
  void stop() override;

 private:
  VideoDimensions m_dimensions;
  int m_fps;
  bool m_report_statistics = false;
  std::optional<CameraCaptureOptions> m_camera_options;
  std::optional<ScreenShareCaptureOptions> m_screen_share_options;
  std::optional<CapturableSource> m_captured_source;
  std::mutex m_capture_mutex;
  std::unique_ptr<VideoCapturer> m_capturer;
  bool m_capturing = false;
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
[[nodiscard]] VideoFramePtr make_synthetic_frame(int width, int height, std::int64_t index);

}  // namespace lumo::call_core::media
