// How a room reaches its media server: connect, publish, mute, unpublish and carry the
// pictures of published local video tracks. The server URL's scheme picks the transport.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_types.h"
#include "media/track.h"

namespace lumo::call_core::media {

class Room;
struct RemoteParticipantInfo;

// What the server answers a connect with: who the local participant is and who is there.
struct ConnectReply {
  std::string identity;
  std::optional<std::string> name;
  std::vector<RemoteParticipantInfo> participants;
};

// What a publish carries besides the track: the options of a video publish.
struct PublishRequest {
  std::optional<VideoPublishOptions> video;
};

class RoomTransport {
 public:
  virtual ~RoomTransport() = default;

  // For log lines: "simulated".
  [[nodiscard]] virtual std::string_view name() const = 0;

  // On the client's thread.
  virtual ClientResult<ConnectReply> connect(const std::shared_ptr<Room>& room,
                                             const std::string& url, const std::string& token,
                                             const ConnectOptions& connect_options,
                                             const RoomOptions& room_options) = 0;
  // Never fails; later calls are refused and later frames dropped.
  virtual void disconnect() = 0;
  // The new publication's track sid.
  virtual ClientResult<std::string> publish(const Track& track, const PublishRequest& request) = 0;
  virtual ClientResult<void> set_muted(const std::string& sid, bool muted) = 0;
  virtual ClientResult<void> unpublish(const std::string& sid) = 0;

  // Any thread (a capturer's): one picture of the published local video track `sid`.
  virtual void send_video_frame(const std::string& sid, const VideoFramePtr& frame) = 0;
};

// The transport of the URL's scheme, or the error connect fails with.
[[nodiscard]] ClientResult<std::unique_ptr<RoomTransport>> make_room_transport(
    const std::string& url);

}  // namespace lumo::call_core::media
