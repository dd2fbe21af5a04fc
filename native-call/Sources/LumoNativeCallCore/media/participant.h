// Participants of a room: the local one, which publishes, and remote ones.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/change_notifier.h"
#include "media/media_types.h"
#include "media/publication.h"
#include "media/room_transport.h"
#include "media/track.h"

namespace lumo::call_core::media {

// A declaration is enough here, since the room is held just through a weak_ptr.
class Room;

// Must be created in a shared_ptr: add_publication and the local participant's requests take
// references to the object itself.
class Participant : public std::enable_shared_from_this<Participant> {
 public:
  Participant(std::optional<std::string> identity, std::optional<std::string> name)
      : m_identity(std::move(identity)), m_name(std::move(name)) {}
  virtual ~Participant() = default;

  [[nodiscard]] std::optional<std::string> identity() const;
  [[nodiscard]] std::optional<std::string> name() const;
  // All publications, by track sid.
  [[nodiscard]] std::map<std::string, std::shared_ptr<TrackPublication>> publications() const;
  [[nodiscard]] std::shared_ptr<TrackPublication> publication(const std::string& sid) const;
  // Null once the room is gone or before set_room has been called, so callers have to check it.
  [[nodiscard]] std::shared_ptr<Room> room() const { return m_room.lock(); }

  ChangeNotifier& change_notifier() { return m_notifier; }

  // Client-internal.
  void set_room(std::weak_ptr<Room> room) { m_room = std::move(room); }
  void set_identity(std::optional<std::string> identity, std::optional<std::string> name);
  void add_publication(std::shared_ptr<TrackPublication> publication);
  std::shared_ptr<TrackPublication> remove_publication(const std::string& sid);

 private:
  // Guards the identity, the name and the publication map, but not m_room: set_room has to run
  // before other threads can reach the participant.
  mutable std::mutex m_mutex;
  std::optional<std::string> m_identity;
  std::optional<std::string> m_name;
  std::map<std::string, std::shared_ptr<TrackPublication>> m_publications;
  // Weak, because the room owns its participants.
  std::weak_ptr<Room> m_room;
  ChangeNotifier m_notifier;
};

class RemoteParticipant final : public Participant {
 public:
  using Participant::Participant;
};

// Requests return at once and run in the order they were posted, so a mute posted after an
// unpublish of the same publication finds it gone. The completion must be callable, as it is
// invoked without a check.
class LocalParticipant final : public Participant {
 public:
  using Participant::Participant;

  // Each answers on the client's thread.
  void publish_audio_track(std::shared_ptr<LocalAudioTrack> track, AudioPublishOptions options,
                           Completion<std::shared_ptr<TrackPublication>> done);
  void publish_video_track(std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options,
                           Completion<std::shared_ptr<TrackPublication>> done);
  void mute(std::shared_ptr<TrackPublication> publication, Completion<void> done);
  void unmute(std::shared_ptr<TrackPublication> publication, Completion<void> done);
  // The publication leaves the room and its track stops.
  void unpublish(std::shared_ptr<TrackPublication> publication, bool notify, Completion<void> done);

 private:
  // Common path of both publish calls; the request carries the video options when there are any.
  void publish_track(std::shared_ptr<Track> track, PublishRequest request,
                     Completion<std::shared_ptr<TrackPublication>> done);
  // Common path of mute and unmute, differing just in the flag passed on.
  void set_muted(std::shared_ptr<TrackPublication> publication, bool muted, Completion<void>);
};

}  // namespace lumo::call_core::media
