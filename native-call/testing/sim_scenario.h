// Test-only control of simulated rooms ("sim://<room>"): what remote participants and the
// server do, failure injection, and what the server received. Linked into tests only; the
// library's C interface offers none of this.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media/audio_engine.h"
#include "media/media_types.h"
#include "media/room.h"
#include "media/sim/sim_server.h"

namespace lumo::call_core::testkit {

class SimScenario {
 public:
  explicit SimScenario(std::string room_name) : m_room(std::move(room_name)) {}

  // Every call queues its work on the client's thread and waits until it has run there, so
  // the room callbacks it causes have been delivered when it returns.
  void add_participant(std::optional<std::string> identity, std::optional<std::string> name,
                       std::vector<media::PublicationInfo> publications = {});
  void remove_participant(const std::string& identity);
  void publish(const std::string& identity, media::PublicationInfo publication);
  void unpublish(const std::string& identity, const std::string& sid);
  void set_muted(const std::string& identity, const std::string& sid, bool muted);
  void set_speakers(std::vector<std::string> identities);
  void reconnect(media::ReconnectMode mode);
  void server_disconnect(media::ClientError error);
  void push_video_frames(const std::string& identity, const std::string& sid, int count);

  // Signalling the server received from the local side ("join <identity>", "publish <sid>
  // <name>", "mute <sid>", "unmute <sid>", "unpublish <sid>", "leave").
  [[nodiscard]] std::vector<std::string> signalling_log() const;
  [[nodiscard]] std::size_t attached_rooms() const;

  static void fail_next(media::sim::Operation operation, media::ClientError error, int times = 1);
  static void refuse_next_audio_device_module(media::ClientError error);
  // Forgets every simulated room, fault and audio setting (as in a fresh process).
  static void reset();
  // Waits until the client's thread has run everything queued so far.
  static void flush();

 private:
  std::string m_room;
};

[[nodiscard]] media::PublicationInfo camera(std::string sid, bool muted = false);
[[nodiscard]] media::PublicationInfo microphone(std::string sid, bool muted = false);
[[nodiscard]] media::PublicationInfo screen_share(std::string sid, bool muted = false);

}  // namespace lumo::call_core::testkit
