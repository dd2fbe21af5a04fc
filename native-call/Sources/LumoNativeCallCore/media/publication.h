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
      : m_sid(std::move(sid)),
        m_kind(kind),
        m_source(source),
        m_name(std::move(name)),
        m_muted(muted) {}

  [[nodiscard]] const std::string& sid() const { return m_sid; }
  [[nodiscard]] TrackKind kind() const { return m_kind; }
  [[nodiscard]] TrackSource source() const { return m_source; }
  [[nodiscard]] const std::string& name() const { return m_name; }
  [[nodiscard]] bool is_muted() const;
  // Absent while the publication has no track (for a remote one: not subscribed).
  [[nodiscard]] std::shared_ptr<Track> track() const;

  ChangeNotifier& change_notifier() { return m_notifier; }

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

  const std::string m_sid;
  const TrackKind m_kind;
  const TrackSource m_source;
  const std::string m_name;
  mutable std::mutex m_mutex;
  bool m_muted;
  std::shared_ptr<Track> m_track;
  std::weak_ptr<Participant> m_participant;
  ChangeNotifier m_notifier;
};

}  // namespace lumo::call_core::media
