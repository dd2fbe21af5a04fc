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

class Room;

class Participant : public std::enable_shared_from_this<Participant> {
 public:
  Participant(std::optional<std::string> identity, std::optional<std::string> name)
      : identity_(std::move(identity)), name_(std::move(name)) {}
  virtual ~Participant() = default;

  [[nodiscard]] std::optional<std::string> identity() const;
  [[nodiscard]] std::optional<std::string> name() const;
  // All publications, by track sid.
  [[nodiscard]] std::map<std::string, std::shared_ptr<TrackPublication>> publications() const;
  [[nodiscard]] std::shared_ptr<TrackPublication> publication(const std::string& sid) const;
  [[nodiscard]] std::shared_ptr<Room> room() const { return room_.lock(); }

  ChangeNotifier& change_notifier() { return notifier_; }

  // Client-internal.
  void set_room(std::weak_ptr<Room> room) { room_ = std::move(room); }
  void set_identity(std::optional<std::string> identity, std::optional<std::string> name);
  void add_publication(std::shared_ptr<TrackPublication> publication);
  std::shared_ptr<TrackPublication> remove_publication(const std::string& sid);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> identity_;
  std::optional<std::string> name_;
  std::map<std::string, std::shared_ptr<TrackPublication>> publications_;
  std::weak_ptr<Room> room_;
  ChangeNotifier notifier_;
};

class RemoteParticipant final : public Participant {
 public:
  using Participant::Participant;
};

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
  void publish_track(std::shared_ptr<Track> track, PublishRequest request,
                     Completion<std::shared_ptr<TrackPublication>> done);
  void set_muted(std::shared_ptr<TrackPublication> publication, bool muted, Completion<void>);
};

}  // namespace lumo::call_core::media
