// Plain values of the media room client: kinds, sources, errors, options.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo::call_core::media {

enum class TrackKind { audio, video, data };

enum class TrackSource { unknown, camera, microphone, screenShareVideo, screenShareAudio };

enum class ReconnectMode { quick, full };

// Error kinds of the client, with stable numeric codes. The disconnect kinds mirror the LiveKit
// protocol's disconnect reasons.
enum class ErrorKind : int {
  unknown = 0,
  cancelled = 100,
  timedOut = 101,
  failedToParseUrl = 102,
  failedToConnect = 103,
  invalidState = 104,
  invalidParameter = 105,
  deviceUnavailable = 106,
  unsupportedTransport = 107,
  publishFailed = 108,
  mediaEngine = 201,
  duplicateIdentity = 500,
  serverShutdown = 501,
  participantRemoved = 502,
  roomDeleted = 503,
};

struct ClientError {
  ErrorKind kind = ErrorKind::unknown;
  std::string message;

  // The description that reaches the front end as an error text.
  [[nodiscard]] std::string description() const { return message; }
  bool operator==(const ClientError&) const = default;
};

template <class T>
using ClientResult = std::expected<T, ClientError>;

template <class T>
using Completion = std::function<void(ClientResult<T>)>;

// Reconnection, time-outs and subscription of a room; the defaults are the ones every call
// room uses.
struct RoomOptions {
  bool autoSubscribe = true;
  bool adaptiveStream = false;
  bool dynacast = false;
  bool stopLocalTrackOnUnpublish = true;
  bool reportRemoteTrackStatistics = false;
  bool singlePeerConnection = false;
  bool endToEndEncryption = false;
};

struct ConnectOptions {
  int reconnectAttempts = 10;
  double reconnectAttemptDelaySeconds = 0.3;
  double reconnectMaxDelaySeconds = 7.0;
  double socketConnectTimeoutSeconds = 10.0;
  double primaryTransportConnectTimeoutSeconds = 10.0;
  double publisherTransportConnectTimeoutSeconds = 10.0;
};

// Capture processing of a local microphone track; the defaults are the client's.
struct AudioCaptureOptions {
  bool echoCancellation = true;
  bool autoGainControl = true;
  bool noiseSuppression = true;
  bool highpassFilter = false;
  bool typingNoiseDetection = false;
  bool operator==(const AudioCaptureOptions&) const = default;
};

struct AudioPublishOptions {
  std::optional<std::string> name;
  std::optional<int> bitrate;
  bool dtx = true;
  bool red = true;
  std::optional<std::string> streamName;
  bool preConnectBuffer = false;
};

struct VideoDimensions {
  int width = 0;
  int height = 0;
  bool operator==(const VideoDimensions&) const = default;
};

// A camera track's capture: no device, type, position or format given means the client's
// default camera in its default format.
struct CameraCaptureOptions {
  std::optional<std::string> deviceId;
  std::optional<std::string> deviceType;
  int position = 0;  // unspecified
  std::optional<std::string> preferredFormat;
  VideoDimensions dimensions{1280, 720};
  int fps = 30;
  bool operator==(const CameraCaptureOptions&) const = default;
};

struct ScreenShareCaptureOptions {
  VideoDimensions dimensions{1920, 1080};
  int fps = 30;
  bool showCursor = true;
  bool appAudio = true;
  bool useBroadcastExtension = false;
  bool includeCurrentApplication = false;
  std::vector<std::uint32_t> excludedWindowNumbers;
  bool operator==(const ScreenShareCaptureOptions&) const = default;
};

struct VideoEncoding {
  int maxBitrate = 0;
  int maxFps = 0;
  bool operator==(const VideoEncoding&) const = default;
};

enum class DegradationPreference { maintainFramerate, maintainResolution, balanced, disabled };

struct VideoPublishOptions {
  std::optional<std::string> name;
  std::optional<VideoEncoding> encoding;
  std::optional<VideoEncoding> screenShareEncoding;
  bool simulcast = true;
  std::vector<VideoDimensions> simulcastLayers;
  std::vector<VideoDimensions> screenShareSimulcastLayers;
  std::optional<std::string> preferredCodec;
  std::optional<std::string> preferredBackupCodec;
  // Absent: automatic, nothing is passed on to the media engine.
  std::optional<DegradationPreference> degradationPreference;
  std::optional<std::string> streamName;
  bool operator==(const VideoPublishOptions&) const = default;
};

}  // namespace lumo::call_core::media
