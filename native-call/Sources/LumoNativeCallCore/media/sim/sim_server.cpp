#include "media/sim/sim_server.h"

#include <algorithm>

namespace lumo::call_core::media::sim {
namespace {

constexpr std::string_view kScheme = "sim://";

std::string kind_letter(TrackKind kind) {
  return kind == TrackKind::video ? "V" : "A";
}

}  // namespace

std::optional<std::string> parse_sim_url(std::string_view url) {
  if (!url.starts_with(kScheme)) {
    return std::nullopt;
  }
  std::string_view name = url.substr(kScheme.size());
  while (name.ends_with('/')) {
    name.remove_suffix(1);
  }
  if (name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(name);
}

std::optional<SimToken> parse_sim_token(std::string_view token) {
  const auto bar = token.find('|');
  SimToken parsed{std::string(token.substr(0, bar)), std::nullopt};
  if (bar != std::string_view::npos) {
    parsed.name = std::string(token.substr(bar + 1));
  }
  if (parsed.identity.empty()) {
    return std::nullopt;
  }
  return parsed;
}

SimServer& SimServer::shared() {
  static auto* server = new SimServer();
  return *server;
}

std::optional<ClientError> SimServer::take_fault(Operation operation) {
  const auto it = faults_.find(operation);
  if (it == faults_.end()) {
    return std::nullopt;
  }
  auto error = it->second.first;
  if (--it->second.second <= 0) {
    faults_.erase(it);
  }
  return error;
}

std::vector<std::shared_ptr<Room>> SimServer::attached(const std::string& roomName) {
  std::vector<std::shared_ptr<Room>> rooms;
  const auto it = rooms_.find(roomName);
  if (it == rooms_.end()) {
    return rooms;
  }
  std::erase_if(it->second.attached, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : it->second.attached) {
    if (auto room = weak.lock()) {
      rooms.push_back(std::move(room));
    }
  }
  return rooms;
}

RemoteParticipantInfo* SimServer::find_remote(RoomState& state, const std::string& identity) {
  const auto it = std::ranges::find_if(
      state.remotes, [&](const auto& info) { return info.identity.value_or("") == identity; });
  return it == state.remotes.end() ? nullptr : &*it;
}

ClientResult<std::vector<RemoteParticipantInfo>> SimServer::join(const std::shared_ptr<Room>& room,
                                                                 const std::string& roomName,
                                                                 const SimToken& token) {
  if (auto fault = take_fault(Operation::connect)) {
    return std::unexpected(*fault);
  }
  auto& state = rooms_[roomName];
  if (find_remote(state, token.identity) != nullptr) {
    return std::unexpected(
        ClientError{ErrorKind::duplicateIdentity, "duplicate identity: " + token.identity});
  }
  state.attached.push_back(room);
  state.log.push_back("join " + token.identity);
  return state.remotes;
}

void SimServer::leave(const Room& room, const std::string& roomName) {
  const auto it = rooms_.find(roomName);
  if (it == rooms_.end()) {
    return;
  }
  std::erase_if(it->second.attached, [&](const auto& weak) {
    const auto locked = weak.lock();
    return !locked || locked.get() == &room;
  });
  it->second.log.push_back("leave");
}

ClientResult<std::string> SimServer::publish(const std::string& roomName, const Track& track) {
  if (auto fault = take_fault(Operation::publish)) {
    return std::unexpected(*fault);
  }
  auto& state = rooms_[roomName];
  const auto sid = "TR_" + kind_letter(track.kind()) + "L" + std::to_string(++state.nextSid);
  state.log.push_back("publish " + sid + " " + track.name());
  return sid;
}

ClientResult<void> SimServer::set_muted(const std::string& roomName, const std::string& sid,
                                        bool muted) {
  if (auto fault = take_fault(muted ? Operation::mute : Operation::unmute)) {
    return std::unexpected(*fault);
  }
  rooms_[roomName].log.push_back((muted ? "mute " : "unmute ") + sid);
  return {};
}

ClientResult<void> SimServer::unpublish(const std::string& roomName, const std::string& sid) {
  if (auto fault = take_fault(Operation::unpublish)) {
    return std::unexpected(*fault);
  }
  rooms_[roomName].log.push_back("unpublish " + sid);
  return {};
}

void SimServer::add_participant(const std::string& roomName, const RemoteParticipantInfo& info) {
  rooms_[roomName].remotes.push_back(info);
  for (const auto& room : attached(roomName)) {
    room->handle_participant_joined(info);
  }
}

void SimServer::remove_participant(const std::string& roomName, const std::string& identity) {
  auto& remotes = rooms_[roomName].remotes;
  std::erase_if(remotes, [&](const auto& info) { return info.identity.value_or("") == identity; });
  for (const auto& room : attached(roomName)) {
    room->handle_participant_left(identity);
  }
}

void SimServer::publish_remote(const std::string& roomName, const std::string& identity,
                               const PublicationInfo& info) {
  if (auto* remote = find_remote(rooms_[roomName], identity)) {
    remote->publications.push_back(info);
  }
  for (const auto& room : attached(roomName)) {
    room->handle_track_published(identity, info);
  }
}

void SimServer::unpublish_remote(const std::string& roomName, const std::string& identity,
                                 const std::string& sid) {
  if (auto* remote = find_remote(rooms_[roomName], identity)) {
    std::erase_if(remote->publications, [&](const auto& p) { return p.sid == sid; });
  }
  for (const auto& room : attached(roomName)) {
    room->handle_track_unpublished(identity, sid);
  }
}

void SimServer::set_remote_muted(const std::string& roomName, const std::string& identity,
                                 const std::string& sid, bool muted) {
  if (auto* remote = find_remote(rooms_[roomName], identity)) {
    for (auto& publication : remote->publications) {
      if (publication.sid == sid) {
        publication.muted = muted;
      }
    }
  }
  for (const auto& room : attached(roomName)) {
    room->handle_remote_mute(identity, sid, muted);
  }
}

void SimServer::set_speakers(const std::string& roomName,
                             const std::vector<std::string>& identities) {
  for (const auto& room : attached(roomName)) {
    room->handle_speakers(identities);
  }
}

void SimServer::reconnect(const std::string& roomName, ReconnectMode mode) {
  for (const auto& room : attached(roomName)) {
    room->handle_reconnect(mode);
  }
}

void SimServer::disconnect_all(const std::string& roomName, const ClientError& error) {
  const auto rooms = attached(roomName);
  if (const auto it = rooms_.find(roomName); it != rooms_.end()) {
    it->second.attached.clear();
  }
  for (const auto& room : rooms) {
    room->handle_server_disconnect(error);
  }
}

void SimServer::push_video_frames(const std::string& roomName, const std::string& identity,
                                  const std::string& sid, int count) {
  for (const auto& room : attached(roomName)) {
    room->handle_video_frames(identity, sid, count);
  }
}

std::vector<std::string> SimServer::signalling_log(const std::string& roomName) const {
  const auto it = rooms_.find(roomName);
  return it == rooms_.end() ? std::vector<std::string>{} : it->second.log;
}

std::size_t SimServer::attached_count(const std::string& roomName) const {
  const auto it = rooms_.find(roomName);
  if (it == rooms_.end()) {
    return 0;
  }
  return static_cast<std::size_t>(
      std::ranges::count_if(it->second.attached, [](const auto& weak) { return !weak.expired(); }));
}

void SimServer::fail_next(Operation operation, ClientError error, int times) {
  faults_[operation] = {std::move(error), times};
}

void SimServer::reset() {
  rooms_.clear();
  faults_.clear();
}

}  // namespace lumo::call_core::media::sim
