// A media room: connect with a server URL and token, the local participant, the remote
// participants, and the delegate that hears about changes.
//
// Server URLs select the transport by scheme (room_transport.h). "sim://<room>" joins an
// in-process simulated room (media/sim); a scheme without a transport in this build fails to
// connect.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/change_notifier.h"
#include "media/media_types.h"
#include "media/participant.h"
#include "media/room_delegate.h"
#include "media/room_transport.h"

namespace lumo::call_core::media {

enum class ConnectionState { disconnected, connecting, connected, reconnecting };

// What a transport tells the room about a remote participant or publication.
struct PublicationInfo {
  std::string sid;
  TrackKind kind = TrackKind::audio;
  TrackSource source = TrackSource::microphone;
  std::string name;
  bool muted = false;
  // Subscribed publications carry a track; every call room subscribes automatically.
  bool subscribed = true;
};

struct RemoteParticipantInfo {
  std::optional<std::string> identity;
  std::optional<std::string> name;
  std::vector<PublicationInfo> publications;
};

class Room : public std::enable_shared_from_this<Room> {
 public:
  // The delegate hears about the room from its creation on.
  static std::shared_ptr<Room> create(std::shared_ptr<RoomDelegate> delegate,
                                      RoomOptions options = {});

  // Distinct for every room of the process; never reused.
  [[nodiscard]] std::uint64_t instance_id() const { return m_instance_id; }
  [[nodiscard]] const RoomOptions& options() const { return m_options; }
  [[nodiscard]] ConnectionState connection_state() const { return m_state.load(); }
  [[nodiscard]] std::shared_ptr<LocalParticipant> local_participant() const { return m_local; }
  // A snapshot of the remote participants, by identity.
  [[nodiscard]] std::map<std::string, std::shared_ptr<RemoteParticipant>> remote_participants()
      const;
  ChangeNotifier& change_notifier() { return m_notifier; }

  // Ends when connected, or with the error that stopped it. Answers on the client's thread.
  void connect(std::string url, std::string token, ConnectOptions options, Completion<void> done);
  // Ends when disconnected; never fails. Answers on the client's thread.
  void disconnect(std::function<void()> done);

  // Transport side, on the client's thread.
  void handle_participant_joined(const RemoteParticipantInfo& info);
  void handle_participant_left(const std::string& identity);
  void handle_track_published(const std::string& identity, const PublicationInfo& info);
  void handle_track_unpublished(const std::string& identity, const std::string& sid);
  void handle_remote_mute(const std::string& identity, const std::string& sid, bool muted);
  void handle_speakers(const std::vector<std::string>& identities);
  void handle_reconnect(ReconnectMode mode);
  void handle_server_disconnect(const ClientError& error);
  // Any thread: one picture of a remote video track.
  void handle_video_frame(const std::string& identity, const std::string& sid,
                          const VideoFramePtr& frame);

  // Local participant side, on the client's thread. A published local video track sends its
  // pictures through the transport until it is unpublished.
  ClientResult<std::string> transport_publish(const std::shared_ptr<Track>& track,
                                              const PublishRequest& request);
  ClientResult<void> transport_set_muted(const TrackPublication& publication, bool muted);
  ClientResult<void> transport_unpublish(const TrackPublication& publication);
  void report_local_mute(const std::shared_ptr<TrackPublication>& publication, bool muted);

  Room(std::shared_ptr<RoomDelegate> delegate, RoomOptions options);

 private:
  std::shared_ptr<RemoteParticipant> make_remote(const RemoteParticipantInfo& info);
  std::shared_ptr<TrackPublication> make_remote_publication(
      const std::shared_ptr<RemoteParticipant>& participant, const PublicationInfo& info);
  std::shared_ptr<RemoteParticipant> find_remote(const std::string& identity) const;
  void detach_all(bool stop_local_tracks);
  std::shared_ptr<RoomTransport> transport() const;
  void stop_sending(const std::string& sid);

  const std::uint64_t m_instance_id;
  const std::shared_ptr<RoomDelegate> m_delegate;
  const RoomOptions m_options;
  std::atomic<ConnectionState> m_state{ConnectionState::disconnected};
  std::shared_ptr<LocalParticipant> m_local;
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<RemoteParticipant>> m_remotes;
  std::shared_ptr<RoomTransport> m_transport;  // set by a successful connect
  // Sinks that carry published local video tracks to the transport, by sid.
  std::map<std::string, std::pair<std::shared_ptr<VideoTrack>, std::shared_ptr<VideoFrameSink>>>
      m_senders;
  ChangeNotifier m_notifier;
};

}  // namespace lumo::call_core::media
