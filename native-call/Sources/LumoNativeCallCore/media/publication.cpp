/*
 * Holds the changeable part of a publication and announces its changes. Each setter that announces
 * writes under the mutex, releases it and then posts a main-thread task, so observers run without
 * the lock and find the new value in place. A track change reaches the publication, its
 * participant and the room, while a mute change reaches the publication alone.
 */
#include "media/publication.h"

#include "mainloop/main_thread.h"
#include "media/headless_switch.h"
#include "media/participant.h"
#include "media/room.h"

namespace lumo::call_core::media {

bool TrackPublication::is_muted() const {
  std::lock_guard lock(m_mutex);
  return m_muted;
}

std::shared_ptr<Track> TrackPublication::track() const {
  std::lock_guard lock(m_mutex);
  return m_track;
}

void TrackPublication::set_participant(std::weak_ptr<Participant> participant) {
  std::lock_guard lock(m_mutex);
  m_participant = std::move(participant);
}

void TrackPublication::set_muted(bool muted) {
  {
    std::lock_guard lock(m_mutex);
    m_muted = muted;
  }
  post_mute_will_change();
}

void TrackPublication::set_track(std::shared_ptr<Track> track) {
  {
    std::lock_guard lock(m_mutex);
    m_track = std::move(track);
  }
  post_will_change();
}

void TrackPublication::post_will_change() {
  // The switch is read here, on the calling thread, whereas for a mute change it is read when the
  // main-thread task runs.
  if (headless_no_object_will_change()) {
    return;
  }
  std::weak_ptr<Participant> participant;
  {
    std::lock_guard lock(m_mutex);
    participant = m_participant;
  }
  // Weak references keep a pending notice from prolonging any lifetime. The participant and room
  // are still notified when the publication itself has gone.
  mainloop::post([self = weak_from_this(), participant] {
    if (auto publication = self.lock()) {
      publication->m_notifier.notify();
    }
    if (auto owner = participant.lock()) {
      owner->change_notifier().notify();
      if (auto room = owner->room()) {
        room->change_notifier().notify();
      }
    }
  });
}

void TrackPublication::post_mute_will_change() {
  mainloop::post([self = weak_from_this()] {
    if (headless_no_object_will_change()) {
      return;
    }
    if (auto publication = self.lock()) {
      publication->m_notifier.notify();
    }
  });
}

}  // namespace lumo::call_core::media
