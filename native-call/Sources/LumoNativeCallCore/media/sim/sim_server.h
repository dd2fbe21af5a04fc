// The in-process simulated media server behind "sim://<room>" URLs. It keeps, per room name,
// the remote participants a scenario has put there, the rooms attached to it, and the
// signalling it received. Everything here runs on the client's thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_types.h"
#include "media/room.h"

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

class SimServer {
 public:
  static SimServer& shared();

  // Room side.
  ClientResult<std::vector<RemoteParticipantInfo>> join(const std::shared_ptr<Room>& room,
                                                        const std::string& roomName,
                                                        const SimToken& token);
  void leave(const Room& room, const std::string& roomName);
  ClientResult<std::string> publish(const std::string& roomName, const Track& track);
  ClientResult<void> set_muted(const std::string& roomName, const std::string& sid, bool muted);
  ClientResult<void> unpublish(const std::string& roomName, const std::string& sid);

  // Scenario side: what remote participants and the server do.
  void add_participant(const std::string& roomName, const RemoteParticipantInfo& info);
  void remove_participant(const std::string& roomName, const std::string& identity);
  void publish_remote(const std::string& roomName, const std::string& identity,
                      const PublicationInfo& info);
  void unpublish_remote(const std::string& roomName, const std::string& identity,
                        const std::string& sid);
  void set_remote_muted(const std::string& roomName, const std::string& identity,
                        const std::string& sid, bool muted);
  void set_speakers(const std::string& roomName, const std::vector<std::string>& identities);
  void reconnect(const std::string& roomName, ReconnectMode mode);
  void disconnect_all(const std::string& roomName, const ClientError& error);
  void push_video_frames(const std::string& roomName, const std::string& identity,
                         const std::string& sid, int count);
  [[nodiscard]] std::vector<std::string> signalling_log(const std::string& roomName) const;
  [[nodiscard]] std::size_t attached_count(const std::string& roomName) const;
  void fail_next(Operation operation, ClientError error, int times);
  void reset();

 private:
  struct RoomState {
    std::vector<RemoteParticipantInfo> remotes;
    std::vector<std::weak_ptr<Room>> attached;
    std::vector<std::string> log;
    int nextSid = 0;
  };

  std::optional<ClientError> take_fault(Operation operation);
  std::vector<std::shared_ptr<Room>> attached(const std::string& roomName);
  RemoteParticipantInfo* find_remote(RoomState& state, const std::string& identity);

  std::map<std::string, RoomState> rooms_;
  std::map<Operation, std::pair<ClientError, int>> faults_;
};

}  // namespace lumo::call_core::media::sim
