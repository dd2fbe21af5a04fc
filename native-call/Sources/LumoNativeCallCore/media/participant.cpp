/*
 * Keeps each participant's identity and publications behind a mutex, and carries out the local
 * participant's publish, mute and unpublish requests. Each request is posted to the client queue,
 * checks there that the room is still usable, and asks the room's transport first. Local state
 * changes after the transport has agreed, so a refused request leaves the publication list and
 * mute flag as they were. The completion is called once, on the client thread, with the result or
 * the error.
 */
#include "media/participant.h"

#include "media/client_queue.h"
#include "media/room.h"

namespace lumo::call_core::media {
namespace {

ClientError not_connected() {
  return ClientError{ErrorKind::invalidState, "room is not connected to a server"};
}

}  // namespace

std::optional<std::string> Participant::identity() const {
  std::lock_guard lock(m_mutex);
  return m_identity;
}

std::optional<std::string> Participant::name() const {
  std::lock_guard lock(m_mutex);
  return m_name;
}

// Returns a copy of the map, so a caller can walk it while publications are added or removed, as
// Room::detach_all does.
std::map<std::string, std::shared_ptr<TrackPublication>> Participant::publications() const {
  std::lock_guard lock(m_mutex);
  return m_publications;
}

std::shared_ptr<TrackPublication> Participant::publication(const std::string& sid) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_publications.find(sid);
  return it == m_publications.end() ? nullptr : it->second;
}

void Participant::set_identity(std::optional<std::string> identity,
                               std::optional<std::string> name) {
  std::lock_guard lock(m_mutex);
  m_identity = std::move(identity);
  m_name = std::move(name);
}

void Participant::add_publication(std::shared_ptr<TrackPublication> publication) {
  // The back reference is weak because the participant owns its publications; a strong one would
  // form a cycle. weak_from_this needs the participant to be held by a shared_ptr already.
  publication->set_participant(weak_from_this());
  std::lock_guard lock(m_mutex);
  // std::move is just a cast here, so sid() still reads a valid pointer before the assignment
  // takes it over. A publication with the same sid is replaced.
  m_publications[publication->sid()] = std::move(publication);
}

// Hands the removed publication to the caller, or null for an unknown sid. Its track is left
// attached and running; stopping or clearing it is up to the caller.
std::shared_ptr<TrackPublication> Participant::remove_publication(const std::string& sid) {
  std::lock_guard lock(m_mutex);
  const auto it = m_publications.find(sid);
  if (it == m_publications.end()) {
    return nullptr;
  }
  auto publication = std::move(it->second);
  m_publications.erase(it);
  return publication;
}

void LocalParticipant::publish_audio_track(std::shared_ptr<LocalAudioTrack> track,
                                           AudioPublishOptions /*options*/,
                                           Completion<std::shared_ptr<TrackPublication>> done) {
  publish_track(std::move(track), PublishRequest{}, std::move(done));
}

void LocalParticipant::publish_video_track(std::shared_ptr<LocalVideoTrack> track,
                                           VideoPublishOptions options,
                                           Completion<std::shared_ptr<TrackPublication>> done) {
  publish_track(std::move(track), PublishRequest{std::move(options)}, std::move(done));
}

void LocalParticipant::publish_track(std::shared_ptr<Track> track, PublishRequest request,
                                     Completion<std::shared_ptr<TrackPublication>> done) {
  // Captured by the task so the participant outlives the wait in the queue.
  auto self = std::static_pointer_cast<LocalParticipant>(shared_from_this());
  ClientQueue::shared().post(
      [self, track = std::move(track), request = std::move(request), done = std::move(done)] {
        const auto room = self->room();
        if (!room || room->connection_state() != ConnectionState::connected) {
          done(std::unexpected(not_connected()));
          return;
        }
        // The camera or screen opens first: a missing device fails the publish.
        const auto video = std::dynamic_pointer_cast<LocalVideoTrack>(track);
        // Null for an audio track, which has no capture to start or roll back here.
        if (video) {
          if (auto started = video->start_capture(); !started) {
            done(std::unexpected(started.error()));
            return;
          }
        }
        auto sid = room->transport_publish(track, request);
        if (!sid) {
          // The capture was started above for this publish, so a refusal by the transport must
          // close the camera or screen again.
          if (video) {
            video->stop();
          }
          done(std::unexpected(sid.error()));
          return;
        }
        auto publication =
            std::make_shared<TrackPublication>(*sid, track->kind(), track->source(), track->name());
        // Comes before set_track: that call posts a change notice to the publication's participant
        // as known at that moment, so the participant has to be set first.
        self->add_publication(publication);
        publication->set_track(track);
        done(publication);
      });
}

void LocalParticipant::mute(std::shared_ptr<TrackPublication> publication, Completion<void> done) {
  set_muted(std::move(publication), true, std::move(done));
}

void LocalParticipant::unmute(std::shared_ptr<TrackPublication> publication,
                              Completion<void> done) {
  set_muted(std::move(publication), false, std::move(done));
}

void LocalParticipant::set_muted(std::shared_ptr<TrackPublication> publication, bool muted,
                                 Completion<void> done) {
  auto self = std::static_pointer_cast<LocalParticipant>(shared_from_this());
  ClientQueue::shared().post([self, publication, muted, done = std::move(done)] {
    const auto room = self->room();
    // The sid is looked up again when the task runs, because an unpublish or disconnect queued
    // earlier may have removed it. That case answers with the same error as a missing room.
    if (!room || !self->publication(publication->sid())) {
      done(std::unexpected(not_connected()));
      return;
    }
    if (auto result = room->transport_set_muted(*publication, muted); !result) {
      done(std::unexpected(result.error()));
      return;
    }
    // The flag is set before the delegate hears of it, and the completion comes last, so both see
    // the new value.
    publication->set_muted(muted);
    room->report_local_mute(publication, muted);
    done({});
  });
}

void LocalParticipant::unpublish(std::shared_ptr<TrackPublication> publication, bool /*notify*/,
                                 Completion<void> done) {
  auto self = std::static_pointer_cast<LocalParticipant>(shared_from_this());
  ClientQueue::shared().post([self, publication, done = std::move(done)] {
    const auto room = self->room();
    if (!room || !self->publication(publication->sid())) {
      done(std::unexpected(not_connected()));
      return;
    }
    // On refusal the publication stays listed and its track keeps running, so the caller can try
    // again.
    if (auto result = room->transport_unpublish(*publication); !result) {
      done(std::unexpected(result.error()));
      return;
    }
    self->remove_publication(publication->sid());
    // The track is stopped after the publication has left the list; with the option off it keeps
    // running and remains the caller's to stop.
    if (auto track = publication->track(); track && room->options().stopLocalTrackOnUnpublish) {
      track->stop();
    }
    done({});
  });
}

}  // namespace lumo::call_core::media
