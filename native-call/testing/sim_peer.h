// Test-only second participant of a simulated room: a room of its own, joined with a token
// like any other, that records the callbacks it hears and the pictures its subscribed video
// tracks receive, and can publish a video track whose pictures the test sends.
//
// Join it after the engine's first join: creating a room fixes the audio device module.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/room.h"
#include "media/track.h"

namespace lumo::call_core::testkit {

class SimPeer final : public media::RoomDelegate, public std::enable_shared_from_this<SimPeer> {
 public:
  static std::shared_ptr<SimPeer> create();
  ~SimPeer() override;

  // Blocks until connected (never call on the client's thread).
  media::ClientResult<void> join(const std::string& url, const std::string& token);
  void leave();

  // A video track of the given source whose pictures come from `send_frame`; its sid.
  media::ClientResult<std::string> publish_video(media::TrackSource source, std::string name);
  void send_frame(const std::string& sid, media::VideoFramePtr frame);

  // "connected <identity>", "published <identity> <sid> <source>", "subscribed ...",
  // "unsubscribed ...", "muted ...", "unmuted ...", "disconnected <identity>".
  [[nodiscard]] std::vector<std::string> callbacks() const;
  // The sid of the first subscribed video track of that source, or empty.
  [[nodiscard]] std::string subscribed_sid(const std::string& source) const;
  [[nodiscard]] std::size_t frame_count(const std::string& sid) const;
  [[nodiscard]] media::VideoFramePtr latest_frame(const std::string& sid) const;
  // Capture-to-arrival times in microseconds, one per picture.
  [[nodiscard]] std::vector<std::int64_t> latencies(const std::string& sid) const;
  // Waits (up to `millis`) until the track has received `count` pictures in all.
  bool wait_for_frames(const std::string& sid, std::size_t count, int millis);
  bool wait_for_callback(const std::string& line, int millis);

  [[nodiscard]] const std::shared_ptr<media::Room>& room() const { return m_room; }

  // Room delegate, on the client's thread.
  void participant_did_connect(media::Room&,
                               const std::shared_ptr<media::RemoteParticipant>&) override;
  void participant_did_disconnect(media::Room&,
                                  const std::shared_ptr<media::RemoteParticipant>&) override;
  void participant_did_update_publication_mute(media::Room&,
                                               const std::shared_ptr<media::Participant>&,
                                               const std::shared_ptr<media::TrackPublication>&,
                                               bool muted) override;
  void participant_did_publish_track(media::Room&, const std::shared_ptr<media::RemoteParticipant>&,
                                     const std::shared_ptr<media::TrackPublication>&) override;
  void participant_did_subscribe_track(media::Room&,
                                       const std::shared_ptr<media::RemoteParticipant>&,
                                       const std::shared_ptr<media::TrackPublication>&) override;
  void participant_did_unsubscribe_track(media::Room&,
                                         const std::shared_ptr<media::RemoteParticipant>&,
                                         const std::shared_ptr<media::TrackPublication>&) override;

  struct Received {
    std::string source;
    std::size_t count = 0;
    media::VideoFramePtr latest;
    std::vector<std::int64_t> latencies;
  };
  void record_frame(const std::string& sid, const media::VideoFramePtr& frame);

 private:
  SimPeer() = default;
  void record(std::string line);
  void watch(const std::shared_ptr<media::Participant>& participant,
             const std::shared_ptr<media::TrackPublication>& publication);

  std::shared_ptr<media::Room> m_room;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_callbacks;
  std::map<std::string, Received> m_received;
  std::vector<std::pair<std::shared_ptr<media::VideoTrack>, std::shared_ptr<media::VideoFrameSink>>>
      m_sinks;
  std::map<std::string, std::shared_ptr<media::LocalVideoTrack>> m_published;
  std::map<std::string, std::function<void(media::VideoFramePtr)>> m_senders;
};

}  // namespace lumo::call_core::testkit
