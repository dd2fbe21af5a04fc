/*
 * Turns a room's transport calls into calls on the process-wide SimServer. A successful connect
 * joins the server and stores the Room and the room name; until then, and again after disconnect,
 * publish, set_muted and unpublish fail with invalidState and video frames are dropped. The room
 * name doubles as the connected flag and sits behind m_mutex, because capturers' threads read it
 * in send_video_frame.
 */
#include "media/sim/sim_transport.h"

#include <utility>

#include "diagnostics/log.h"
#include "media/room.h"
#include "media/sim/sim_server.h"

namespace lumo::call_core::media::sim {
namespace {

ClientError not_connected() {
  return ClientError{ErrorKind::invalidState, "room is not connected to a server"};
}

}  // namespace

// URL and token are parsed before the join, so bad input returns an error without touching the
// server or this object's state.
ClientResult<ConnectReply> SimTransport::connect(const std::shared_ptr<Room>& room,
                                                 const std::string& url, const std::string& token,
                                                 const ConnectOptions& /*connectOptions*/,
                                                 const RoomOptions& /*roomOptions*/) {
  const auto room_name = parse_sim_url(url);
  if (!room_name) {
    return std::unexpected(
        ClientError{ErrorKind::failedToParseUrl, "invalid server URL: \"" + url + "\""});
  }
  const auto identity = parse_sim_token(token);
  if (!identity) {
    return std::unexpected(ClientError{ErrorKind::failedToConnect, "invalid access token"});
  }
  auto joined = SimServer::shared().join(room, *room_name, *identity);
  if (!joined) {
    return std::unexpected(joined.error());
  }
  m_room = room;
  {
    std::lock_guard lock(m_mutex);
    m_room_name = *room_name;
  }
  return ConnectReply{identity->identity, identity->name, std::move(*joined)};
}

// The name is taken out before leave runs, so frames sent from then on are dropped and a second
// call finds it empty and does nothing.
void SimTransport::disconnect() {
  std::string room_name;
  {
    std::lock_guard lock(m_mutex);
    room_name = std::exchange(m_room_name, std::string());
  }
  if (!room_name.empty()) {
    if (const auto room = m_room.lock()) {
      SimServer::shared().leave(*room, room_name);
    }
  }
}

std::string SimTransport::room_name() const {
  std::lock_guard lock(m_mutex);
  return m_room_name;
}

// The returned shared_ptr keeps the Room alive for the length of the server call made with it.
ClientResult<SimTransport::Attached> SimTransport::attached() const {
  auto name = room_name();
  auto room = m_room.lock();
  if (name.empty() || !room) {
    return std::unexpected(not_connected());
  }
  return Attached{std::move(name), std::move(room)};
}

ClientResult<std::string> SimTransport::publish(const Track& track, const PublishRequest& request) {
  const auto at = attached();
  if (!at) {
    return std::unexpected(at.error());
  }
  return SimServer::shared().publish(at->roomName, *at->room, track, request);
}

ClientResult<void> SimTransport::set_muted(const std::string& sid, bool muted) {
  const auto at = attached();
  if (!at) {
    return std::unexpected(at.error());
  }
  return SimServer::shared().set_muted(at->roomName, *at->room, sid, muted);
}

ClientResult<void> SimTransport::unpublish(const std::string& sid) {
  const auto at = attached();
  if (!at) {
    return std::unexpected(at.error());
  }
  return SimServer::shared().unpublish(at->roomName, *at->room, sid);
}

// Runs on a capturer's thread, so it copies the name under the lock and leaves m_room alone.
void SimTransport::send_video_frame(const std::string& sid, const VideoFramePtr& frame) {
  const auto name = room_name();
  if (!name.empty()) {
    SimServer::shared().route_video_frame(name, sid, frame);
  }
}

}  // namespace lumo::call_core::media::sim
