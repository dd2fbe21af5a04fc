/*
 * Turns room callbacks into event records and presentation changes along two paths. Records go
 * straight into the locked queue from the calling thread, while work on the presentation host is
 * passed to the main thread as a step. Each room callback first checks that its room is the active
 * one, so a room already let go adds nothing. The emitExisting passes skip that check and rebuild
 * the same records from a room's current contents. The speaker callback also compares against the
 * identities remembered from the previous update.
 */
#include "bridge/event_bridge.h"

#include "bridge/event_values.h"
#include "mainloop/main_thread.h"

namespace lumo::call_core::bridge {
namespace {

using protocol::NativeCallCoreEventPayload;

// A participant without an identity yields empty text, so records and host calls here take a plain
// string and need no missing case.
std::string identity_text(const media::Participant& participant) {
  return participant.identity().value_or("");
}

NativeCallCoreEventPayload participant_record(std::string type,
                                              const media::Participant& participant) {
  NativeCallCoreEventPayload record;
  record.type = std::move(type);
  record.participantIdentity = identity_text(participant);
  record.participantName = participant.name();
  return record;
}

NativeCallCoreEventPayload publication_record(std::string type,
                                              const media::Participant& participant,
                                              const media::TrackPublication& publication) {
  auto record = participant_record(std::move(type), participant);
  record.trackSid = publication.sid();
  record.trackKind = track_kind_text(publication.kind());
  record.source = track_source_text(publication.source());
  return record;
}

// The type text and the flag come from the same argument, so they cannot disagree: muted=true
// gives "trackMuted" with isMuted true, and false gives "trackUnmuted" with isMuted false.
NativeCallCoreEventPayload mute_record(const media::Participant& participant,
                                       const media::TrackPublication& publication, bool muted) {
  auto record = publication_record(muted ? "trackMuted" : "trackUnmuted", participant, publication);
  record.isMuted = muted;
  return record;
}

// Compares the texts made by track_source_text, so a change of wording there must be repeated
// here. "screen_share" also covers screen audio, which is why callers check for a video track as
// well.
bool is_presentable_source(const std::string& source) {
  return source == "screen_share" || source == "camera";
}

}  // namespace

NativeCallCoreEventBridge::NativeCallCoreEventBridge(std::size_t queue_capacity)
    : m_events(queue_capacity),
      presentationHost(std::make_shared<presentation::NativeCallCorePresentationHost>()) {}

// Stores the room's instance id and keeps no pointer, so the bridge neither owns the room nor
// touches it later. Zero stands for no active room.
void NativeCallCoreEventBridge::set_active_room(const media::Room* room) {
  activeRoomId.store(room != nullptr ? room->instance_id() : 0);
}

void NativeCallCoreEventBridge::reset_speakers() {
  std::lock_guard lock(m_speaker_lock);
  activeSpeakerIdentities.clear();
}

// The atomic id lets client threads make this check while the engine switches rooms, without
// taking a lock. It is made on entry only, so a callback that has already passed it still finishes
// after a switch.
bool NativeCallCoreEventBridge::accepts(const media::Room& room) const {
  return room.instance_id() == activeRoomId.load();
}

// The step holds its own shared reference to the host and does not capture the bridge, so the host
// is still alive when a posted step runs late. Callers must likewise capture values, not
// references to their arguments.
void NativeCallCoreEventBridge::on_main(
    std::function<void(presentation::NativeCallCorePresentationHost&)> step) {
  mainloop::run_or_post([host = presentationHost, step = std::move(step)] { step(*host); });
}

void NativeCallCoreEventBridge::enqueuePresentationTrack(
    std::string sid, std::string participant_identity, std::optional<std::string> participant_name,
    std::string source, std::shared_ptr<media::VideoTrack> track) {
  presentation::NativeCallCorePresentationTrackEntry entry{
      std::move(sid), std::move(participant_identity), std::move(participant_name),
      std::move(source), std::move(track)};
  // The lambda is mutable so that the entry, and the track reference in it, can be moved into the
  // host. The step must therefore run only once.
  on_main([entry = std::move(entry)](auto& host) mutable { host.upsertTrack(std::move(entry)); });
}

void NativeCallCoreEventBridge::removeCameraPresentation(std::string identity) {
  on_main(
      [identity = std::move(identity)](auto& host) { host.removeCameraPresentation(identity); });
}

// Both conditions are needed: an audio publication from a shared screen has the source text
// "screen_share" but gives no video track, so it stops here.
void NativeCallCoreEventBridge::hand_over_if_presentable(
    const media::Participant& participant, const media::TrackPublication& publication) {
  const auto video = media::as_video_track(publication.track());
  const auto source = track_source_text(publication.source());
  if (video && is_presentable_source(source)) {
    enqueuePresentationTrack(publication.sid(), identity_text(participant), participant.name(),
                             source, video);
  }
}

void NativeCallCoreEventBridge::emitExistingParticipants(media::Room& room) {
  for (const auto& [key, participant] : room.remote_participants()) {
    enqueue(participant_record("participantConnected", *participant));
  }
}

// Every publication gets a record, not just the muted ones: an unmuted one is replayed as
// "trackUnmuted", so the reader learns the state of each track.
void NativeCallCoreEventBridge::emitExistingMediaStates(media::Room& room) {
  for (const auto& [key, participant] : room.remote_participants()) {
    for (const auto& [sid, publication] : participant->publications()) {
      enqueue(mute_record(*participant, *publication, publication->is_muted()));
    }
  }
}

// Replays only video publications whose track is already there. Each gets the "trackSubscribed"
// record of the live callback and is then offered to the host, so a reader handles replayed and
// live tracks alike.
void NativeCallCoreEventBridge::emitExistingVideoTracks(media::Room& room) {
  for (const auto& [key, participant] : room.remote_participants()) {
    for (const auto& [sid, publication] : participant->publications()) {
      if (publication->kind() != media::TrackKind::video ||
          !media::as_video_track(publication->track())) {
        continue;
      }
      auto record = publication_record("trackSubscribed", *participant, *publication);
      record.isMuted = publication->is_muted();
      enqueue(std::move(record));
      hand_over_if_presentable(*participant, *publication);
    }
  }
}

void NativeCallCoreEventBridge::participant_did_connect(
    media::Room& room, const std::shared_ptr<media::RemoteParticipant>& participant) {
  if (!accepts(room)) {
    return;
  }
  enqueue(participant_record("participantConnected", *participant));
}

void NativeCallCoreEventBridge::participant_did_disconnect(
    media::Room& room, const std::shared_ptr<media::RemoteParticipant>& participant) {
  if (!accepts(room)) {
    return;
  }
  enqueue(participant_record("participantDisconnected", *participant));
  // The identity is copied out before the step is handed over, so the step does not depend on the
  // participant object.
  on_main([identity = identity_text(*participant)](auto& host) {
    host.removeTracks(identity, std::nullopt);
  });
}

void NativeCallCoreEventBridge::participant_did_update_publication_mute(
    media::Room& room, const std::shared_ptr<media::Participant>& participant,
    const std::shared_ptr<media::TrackPublication>& publication, bool muted) {
  if (!accepts(room)) {
    return;
  }
  // Only the camera changes the presentation on mute. Muting removes it by identity and unmuting
  // adds it again from the publication's current track; with no video track yet, nothing is added.
  // Muting a shared screen only produces the record below.
  if (track_source_text(publication->source()) == "camera") {
    if (muted) {
      removeCameraPresentation(identity_text(*participant));
    } else if (auto video = media::as_video_track(publication->track())) {
      enqueuePresentationTrack(publication->sid(), identity_text(*participant), participant->name(),
                               "camera", std::move(video));
    }
  }
  // Uses the state passed to the callback rather than asking the publication again, so the record
  // describes the change being reported.
  enqueue(mute_record(*participant, *publication, muted));
}

// Queues no record; it only offers the track to the host. Publications without a video track, or
// already muted, are left for the subscribe and mute callbacks.
void NativeCallCoreEventBridge::participant_did_publish_track(
    media::Room& room, const std::shared_ptr<media::RemoteParticipant>& participant,
    const std::shared_ptr<media::TrackPublication>& publication) {
  if (!accepts(room)) {
    return;
  }
  if (publication->kind() != media::TrackKind::video) {
    return;
  }
  const auto video = media::as_video_track(publication->track());
  if (!video || publication->is_muted()) {
    return;
  }
  const auto source = track_source_text(publication->source());
  if (is_presentable_source(source)) {
    enqueuePresentationTrack(publication->sid(), identity_text(*participant), participant->name(),
                             source, video);
  }
}

void NativeCallCoreEventBridge::participant_did_subscribe_track(
    media::Room& room, const std::shared_ptr<media::RemoteParticipant>& participant,
    const std::shared_ptr<media::TrackPublication>& publication) {
  if (!accepts(room)) {
    return;
  }
  auto record = publication_record("trackSubscribed", *participant, *publication);
  record.isMuted = publication->is_muted();
  enqueue(std::move(record));
  hand_over_if_presentable(*participant, *publication);
}

void NativeCallCoreEventBridge::participant_did_unsubscribe_track(
    media::Room& room, const std::shared_ptr<media::RemoteParticipant>& participant,
    const std::shared_ptr<media::TrackPublication>& publication) {
  if (!accepts(room)) {
    return;
  }
  enqueue(publication_record("trackUnsubscribed", *participant, *publication));
  const bool camera = track_source_text(publication->source()) == "camera";
  // Both removals travel in one step, so they run one after the other on the main thread. The
  // track goes by its sid, the camera presentation by the participant's identity.
  on_main([sid = publication->sid(), identity = identity_text(*participant), camera](auto& host) {
    host.removeTrack(sid);
    if (camera) {
      host.removeCameraPresentation(identity);
    }
  });
}

void NativeCallCoreEventBridge::did_update_speaking_participants(
    media::Room& room, const std::vector<std::shared_ptr<media::Participant>>& speakers) {
  if (!accepts(room)) {
    return;
  }
  // Held until the new set is stored, so two updates cannot compare against the same old set or
  // mix their records. The queue's own lock is taken inside this one, so the queue must not call
  // back into the bridge.
  std::lock_guard lock(m_speaker_lock);
  std::set<std::string> speaking;
  for (const auto& participant : speakers) {
    speaking.insert(identity_text(*participant));
  }
  // The union of old and new speakers also reports those who stopped. With {a, b} remembered and
  // {b, c} speaking now, a gets isSpeaking false while b and c get true. Someone who keeps
  // speaking is reported again on each update.
  std::set<std::string> everyone = activeSpeakerIdentities;
  everyone.insert(speaking.begin(), speaking.end());
  for (const auto& identity : everyone) {
    NativeCallCoreEventPayload record;
    record.type = "speakingChanged";
    record.participantIdentity = identity;
    // The name is known only for current speakers; a record for someone who has stopped carries
    // the identity without a name.
    for (const auto& participant : speakers) {
      if (identity_text(*participant) == identity) {
        record.participantName = participant->name();
        break;
      }
    }
    record.source = "microphone";
    record.isSpeaking = speaking.contains(identity);
    enqueue(std::move(record));
  }
  activeSpeakerIdentities = std::move(speaking);
}

void NativeCallCoreEventBridge::is_reconnecting(media::Room& room, media::ReconnectMode mode) {
  if (!accepts(room)) {
    return;
  }
  NativeCallCoreEventPayload record;
  record.type = "reconnecting";
  // The error field carries the reconnect mode here, ".quick" or ".full", not a failure text.
  // did_reconnect uses it the same way.
  record.error = reconnect_mode_text(mode);
  enqueue(std::move(record));
}

void NativeCallCoreEventBridge::did_reconnect(media::Room& room, media::ReconnectMode mode) {
  if (!accepts(room)) {
    return;
  }
  NativeCallCoreEventPayload record;
  record.type = "reconnected";
  record.error = reconnect_mode_text(mode);
  enqueue(std::move(record));
}

void NativeCallCoreEventBridge::did_disconnect(media::Room& room,
                                               const std::optional<media::ClientError>& error) {
  if (!accepts(room)) {
    return;
  }
  NativeCallCoreEventPayload record;
  record.type = "disconnected";
  // Without an error the record has neither error nor reason. With one, the reason may still be
  // empty when disconnect_reason finds no match.
  if (error) {
    record.error = error->description();
    record.reason = disconnect_reason(*error);
  }
  enqueue(std::move(record));
  on_main([](auto& host) { host.clear(); });
}

}  // namespace lumo::call_core::bridge
