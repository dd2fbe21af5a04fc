// The in-process simulated media server behind "sim://<room>" URLs. Per room name it keeps
// the remote participants a scenario has put there, the rooms attached to it (each one's
// local participant is a remote participant to every other), and the signalling it received.
// Everything here runs on the client's thread, except the routing of video frames, which any
// capturer's thread may call.
//
// LUMO_CALL_TEST_SIM_ECHO=<identity>|<name> puts one more participant into every simulated
// room: it publishes a copy of each local video track, with the same pictures.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_types.h"
#include "media/room.h"
#include "media/room_transport.h"

namespace lumo::call_core::media::sim {

// Operations a scenario can make fail.
enum class Operation { connect, publish, mute, unmute, unpublish };

// "sim://<room>": the room name (not empty), or absent.
[[nodiscard]] std::optional<std::string> parse_sim_url(std::string_view url);

// A simulated token names the local participant: "<identity>" or "<identity>|<display name>".
struct SimToken {
  std::string identity;
  std::optional<std::string> name;
};
[[nodiscard]] std::optional<SimToken> parse_sim_token(std::string_view token);

// The echo participant of LUMO_CALL_TEST_SIM_ECHO, or absent.
[[nodiscard]] std::optional<SimToken> echo_participant();

// What a video publish carried, as the server logs it ("capture=1280x720@30 simulcast=on ...").
[[nodiscard]] std::string describe_video_publish(const Track& track,
                                                 const VideoPublishOptions& options);

class SimServer {
 public:
  static SimServer& shared();

  // Room side.
  ClientResult<std::vector<RemoteParticipantInfo>> join(const std::shared_ptr<Room>& room,
                                                        const std::string& room_name,
                                                        const SimToken& token);
  void leave(const Room& room, const std::string& room_name);
  ClientResult<std::string> publish(const std::string& room_name, const Room& room,
                                    const Track& track, const PublishRequest& request);
  ClientResult<void> set_muted(const std::string& room_name, const Room& room,
                               const std::string& sid, bool muted);
  ClientResult<void> unpublish(const std::string& room_name, const Room& room,
                               const std::string& sid);
  // Any thread: hands the picture to every room subscribed to that local track.
  void route_video_frame(const std::string& room_name, const std::string& sid,
                         const VideoFramePtr& frame);

  // Scenario side: what remote participants and the server do.
  void add_participant(const std::string& room_name, const RemoteParticipantInfo& info);
  void remove_participant(const std::string& room_name, const std::string& identity);
  void publish_remote(const std::string& room_name, const std::string& identity,
                      const PublicationInfo& info);
  void unpublish_remote(const std::string& room_name, const std::string& identity,
                        const std::string& sid);
  void set_remote_muted(const std::string& room_name, const std::string& identity,
                        const std::string& sid, bool muted);
  void set_speakers(const std::string& room_name, const std::vector<std::string>& identities);
  void reconnect(const std::string& room_name, ReconnectMode mode);
  void disconnect_all(const std::string& room_name, const ClientError& error);
  void push_video_frames(const std::string& room_name, const std::string& identity,
                         const std::string& sid, int count);
  void push_video_frame(const std::string& room_name, const std::string& identity,
                        const std::string& sid, const VideoFramePtr& frame);
  [[nodiscard]] std::vector<std::string> signalling_log(const std::string& room_name) const;
  [[nodiscard]] std::size_t attached_count(const std::string& room_name) const;
  void fail_next(Operation operation, ClientError error, int times);
  void reset();

 private:
  // A room attached to this server: its local participant as the others see it.
  struct Member {
    std::weak_ptr<Room> room;
    const Room* key = nullptr;
    RemoteParticipantInfo participant;
  };
  struct RoomState {
    std::vector<RemoteParticipantInfo> remotes;
    std::vector<Member> members;
    std::vector<std::string> log;
    int nextSid = 0;
    // Local track sid to the echo participant's copy of it.
    std::map<std::string, std::string> echoes;
  };
  struct Route {
    std::weak_ptr<Room> room;
    std::string identity;
    std::string sid;
  };

  std::optional<ClientError> take_fault(Operation operation);
  std::vector<std::shared_ptr<Room>> attached(const std::string& room_name);
  std::vector<std::shared_ptr<Room>> others(RoomState& state, const Room* except);
  static RemoteParticipantInfo* find_remote(RoomState& state, const std::string& identity);
  static Member* find_member(RoomState& state, const Room& room);
  void add_echo_participant(const std::string& room_name, RoomState& state);
  void drop_echo(const std::string& room_name, RoomState& state, const std::string& sid);
  void rebuild_routes(const std::string& room_name, RoomState& state);

  std::map<std::string, RoomState> m_rooms;
  std::map<Operation, std::pair<ClientError, int>> m_faults;
  mutable std::mutex m_routes_mutex;
  std::map<std::string, std::vector<Route>> m_routes;  // "<room>\n<sid>"
};

}  // namespace lumo::call_core::media::sim
