// NativeCallCoreEventBridge: the delegate of every room the engine creates. It turns room
// callbacks into event records queued for "drainEvents", replays what a room already holds
// right after join, and hands presentable video tracks to the presentation host on the main
// thread without waiting for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/event_queue.h"
#include "media/room.h"
#include "presentation/presentation_host.h"
#include "protocol/records.h"

namespace lumo::call_core::bridge {

class NativeCallCoreEventBridge final : public media::RoomDelegate {
 public:
  explicit NativeCallCoreEventBridge(std::size_t queue_capacity = kDefaultEventQueueCapacity);

  // The room whose callbacks count: the one the engine holds or is connecting. Callbacks of
  // any other room (one the engine has let go) are ignored. Null: none.
  void set_active_room(const media::Room* room);
  // Forgets the speakers of an earlier call.
  void reset_speakers();

  // The event list and its lock.
  [[nodiscard]] std::vector<protocol::NativeCallCoreEventPayload> take_events() {
    return m_events.take_all();
  }
  void clear_events() { m_events.clear(); }

  // Main thread only.
  presentation::NativeCallCorePresentationHost& host() { return *presentationHost; }

  // Replay passes, on the main thread, in this order, with the newly connected room.
  void emitExistingParticipants(media::Room& room);
  void emitExistingMediaStates(media::Room& room);
  void emitExistingVideoTracks(media::Room& room);

  // Hands the host's upsertTrack to the main thread (at once when already there).
  void enqueuePresentationTrack(std::string sid, std::string participant_identity,
                                std::optional<std::string> participant_name, std::string source,
                                std::shared_ptr<media::VideoTrack> track);
  void removeCameraPresentation(std::string identity);

  // Room delegate callbacks, from the client's thread.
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
  void did_update_speaking_participants(
      media::Room&, const std::vector<std::shared_ptr<media::Participant>>&) override;
  void is_reconnecting(media::Room&, media::ReconnectMode) override;
  void did_reconnect(media::Room&, media::ReconnectMode) override;
  void did_disconnect(media::Room&, const std::optional<media::ClientError>&) override;

 private:
  [[nodiscard]] bool accepts(const media::Room& room) const;
  void enqueue(protocol::NativeCallCoreEventPayload record) { m_events.push(std::move(record)); }
  void on_main(std::function<void(presentation::NativeCallCorePresentationHost&)> step);
  void hand_over_if_presentable(const media::Participant& participant,
                                const media::TrackPublication& publication);

  EventQueue m_events;
  std::mutex m_speaker_lock;  // guards activeSpeakerIdentities; taken around a whole callback
  std::set<std::string> activeSpeakerIdentities;
  // Shared with the steps handed to the main thread.
  std::shared_ptr<presentation::NativeCallCorePresentationHost> presentationHost;
  std::atomic<std::uint64_t> activeRoomId{0};
};

}  // namespace lumo::call_core::bridge
