// The transport of "sim://<room>" URLs: the in-process simulated server (sim_server.h).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "media/room_transport.h"

namespace lumo::call_core::media::sim {

// Forwards to SimServer::shared() on behalf of one Room at a time. It starts unconnected; an empty
// m_room_name means exactly that, so connect relies on parse_sim_url refusing an empty room name.
class SimTransport final : public RoomTransport {
 public:
  [[nodiscard]] std::string_view name() const override { return "simulated"; }

  ClientResult<ConnectReply> connect(const std::shared_ptr<Room>& room, const std::string& url,
                                     const std::string& token,
                                     const ConnectOptions& connect_options,
                                     const RoomOptions& room_options) override;
  void disconnect() override;
  ClientResult<std::string> publish(const Track& track, const PublishRequest& request) override;
  ClientResult<void> set_muted(const std::string& sid, bool muted) override;
  ClientResult<void> unpublish(const std::string& sid) override;
  void send_video_frame(const std::string& sid, const VideoFramePtr& frame) override;

 private:
  // What a server call needs, checked together: a non-empty room name and a Room that still
  // exists.
  struct Attached {
    std::string roomName;
    std::shared_ptr<Room> room;
  };
  [[nodiscard]] std::string room_name() const;
  [[nodiscard]] ClientResult<Attached> attached() const;

  // Weak, so the transport does not keep its Room alive; calls lock it for their own duration.
  std::weak_ptr<Room> m_room;
  // Set by connect, cleared by disconnect; read by capturers' threads.
  mutable std::mutex m_mutex;
  std::string m_room_name;
};

}  // namespace lumo::call_core::media::sim
