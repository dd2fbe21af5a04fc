// A track publication: one track of one participant as the room knows it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "media/change_notifier.h"
#include "media/media_types.h"
#include "media/track.h"

namespace lumo::call_core::media {

class Participant;

class TrackPublication : public std::enable_shared_from_this<TrackPublication> {
 public:
  TrackPublication(std::string sid, TrackKind kind, TrackSource source, std::string name,
                   bool muted = false)
      : sid_(std::move(sid)), kind_(kind), source_(source), name_(std::move(name)), muted_(muted) {}

  [[nodiscard]] const std::string& sid() const { return sid_; }
  [[nodiscard]] TrackKind kind() const { return kind_; }
  [[nodiscard]] TrackSource source() const { return source_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] bool is_muted() const;
  // Absent while the publication has no track (for a remote one: not subscribed).
  [[nodiscard]] std::shared_ptr<Track> track() const;

  ChangeNotifier& change_notifier() { return notifier_; }

  // Client-internal: state changes made by the room on its own thread.
  void set_participant(std::weak_ptr<Participant> participant);
  void set_muted(bool muted);
  void set_track(std::shared_ptr<Track> track);

 private:
  // A general change: unless the headless switch is on, a main-thread task notifies the
  // observers of the publication, then of its participant, then of that participant's room.
  void post_will_change();
  // The last step of a mute change, on the main thread: notifies the publication's observers
  // unless the headless switch is on.
  void post_mute_will_change();

  const std::string sid_;
  const TrackKind kind_;
  const TrackSource source_;
  const std::string name_;
  mutable std::mutex mutex_;
  bool muted_;
  std::shared_ptr<Track> track_;
  std::weak_ptr<Participant> participant_;
  ChangeNotifier notifier_;
};

}  // namespace lumo::call_core::media
