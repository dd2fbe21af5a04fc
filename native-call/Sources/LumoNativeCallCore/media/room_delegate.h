// What a room reports to its delegate, always from the client's thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "media/media_types.h"

namespace lumo::call_core::media {

// Forward declarations are enough because the handlers take these types by reference or
// shared_ptr. room.h includes this header, so including it back from here would be circular.
class Room;
class Participant;
class RemoteParticipant;
class TrackPublication;

// Each handler has an empty body, so a delegate overrides just the events it cares about and a new
// event can be added without touching existing delegates. Room keeps its delegate by shared_ptr
// for its own lifetime, so a delegate that holds a shared_ptr back to the room makes a cycle that
// frees neither.
class RoomDelegate {
 public:
  virtual ~RoomDelegate() = default;

  virtual void participant_did_connect(Room&, const std::shared_ptr<RemoteParticipant>&) {}
  virtual void participant_did_disconnect(Room&, const std::shared_ptr<RemoteParticipant>&) {}
  // For local and remote publications alike.
  virtual void participant_did_update_publication_mute(Room&, const std::shared_ptr<Participant>&,
                                                       const std::shared_ptr<TrackPublication>&,
                                                       bool /*muted*/) {}
  virtual void participant_did_publish_track(Room&, const std::shared_ptr<RemoteParticipant>&,
                                             const std::shared_ptr<TrackPublication>&) {}
  // Kept apart from publishing because a publication can exist without being subscribed, and then
  // it carries no track.
  virtual void participant_did_subscribe_track(Room&, const std::shared_ptr<RemoteParticipant>&,
                                               const std::shared_ptr<TrackPublication>&) {}
  virtual void participant_did_unsubscribe_track(Room&, const std::shared_ptr<RemoteParticipant>&,
                                                 const std::shared_ptr<TrackPublication>&) {}
  // Local and remote participants now speaking.
  virtual void did_update_speaking_participants(
      Room&, const std::vector<std::shared_ptr<Participant>>& /*speakers*/) {}
  virtual void is_reconnecting(Room&, ReconnectMode) {}
  virtual void did_reconnect(Room&, ReconnectMode) {}
  // The error is optional, so test it before reading it.
  virtual void did_disconnect(Room&, const std::optional<ClientError>& /*error*/) {}
};

}  // namespace lumo::call_core::media
