/*
 * Joins a simulated room as an extra participant and turns what that room reports into data a test
 * can read or wait for. Delegate callbacks become text lines in `record`; `watch` puts a sink on a
 * video track, and the sink's pictures come back through `record_frame`. Both store under one
 * mutex and then signal the condition variable on which the wait methods block. In the other
 * direction, `publish_video` registers a sender under the new sid and `send_frame` feeds it.
 * `join` comes first, since publishing needs the room it creates.
 */
#include "sim_peer.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "bridge/event_values.h"
#include "media/participant.h"

namespace lumo::call_core::testkit {
namespace {

using namespace std::chrono_literals;

// Refers to the peer weakly because the peer keeps its sinks in `m_sinks`; a strong pointer here
// would close a cycle and the peer's destructor would never run.
class RecordingSink final : public media::VideoFrameSink {
 public:
  RecordingSink(std::weak_ptr<SimPeer> peer, std::string sid)
      : m_peer(std::move(peer)), m_sid(std::move(sid)) {}
  void on_frame(const media::VideoFramePtr& frame) override {
    if (const auto peer = m_peer.lock()) {
      peer->record_frame(m_sid, frame);
    }
  }

 private:
  std::weak_ptr<SimPeer> m_peer;
  std::string m_sid;
};

// Hands the test's pictures to the track, as a camera would.
class PushCapturer final : public media::VideoCapturer {
 public:
  // The slot is shared because the capturer moves into the track, while the peer's sender still
  // has to reach the delivery function that `start` stores.
  explicit PushCapturer(std::shared_ptr<std::function<void(media::VideoFramePtr)>> slot)
      : m_slot(std::move(slot)) {}
  media::ClientResult<void> start(std::function<void(media::VideoFramePtr)> deliver) override {
    *m_slot = std::move(deliver);
    return {};
  }
  void stop() override { *m_slot = nullptr; }
  [[nodiscard]] std::string description() const override { return "device=test-peer"; }

 private:
  std::shared_ptr<std::function<void(media::VideoFramePtr)>> m_slot;
};

std::string identity_of(const media::Participant& participant) {
  return participant.identity().value_or("");
}

// `wait_for_callback` compares whole lines, so spacing counts: a participant without an identity
// leaves two spaces in a row, as in "muted  <sid> <source>".
std::string describe(const std::string& what, const media::Participant& participant,
                     const media::TrackPublication& publication) {
  return what + " " + identity_of(participant) + " " + publication.sid() + " " +
         bridge::track_source_text(publication.source());
}

}  // namespace

// The constructor is private, which rules out `make_shared`. Ownership by a `shared_ptr` is
// required, as `join` calls `shared_from_this`.
std::shared_ptr<SimPeer> SimPeer::create() {
  return std::shared_ptr<SimPeer>(new SimPeer());
}

// A track may be held elsewhere and outlive the peer, so the sinks are taken off here.
SimPeer::~SimPeer() {
  for (const auto& [track, sink] : m_sinks) {
    track->remove_sink(sink);
  }
}

media::ClientResult<void> SimPeer::join(const std::string& url, const std::string& token) {
  m_room = media::Room::create(shared_from_this());
  // The completion callback refers to this local promise, which is valid only because
  // `future.get()` keeps the function from returning first. On the client's thread that wait would
  // block the very thread the callback needs.
  std::promise<media::ClientResult<void>> done;
  auto future = done.get_future();
  m_room->connect(url, token, {},
                  [&done](media::ClientResult<void> result) { done.set_value(std::move(result)); });
  auto result = future.get();
  // Covers tracks already present when the connection completes; later ones arrive through
  // `participant_did_subscribe_track`.
  if (result) {
    for (const auto& [identity, participant] : m_room->remote_participants()) {
      for (const auto& [sid, publication] : participant->publications()) {
        watch(participant, publication);
      }
    }
  }
  return result;
}

// Does nothing before `join` or on a second call. The room is kept until its disconnect callback
// has run.
void SimPeer::leave() {
  if (!m_room) {
    return;
  }
  std::promise<void> done;
  auto future = done.get_future();
  m_room->disconnect([&done] { done.set_value(); });
  future.wait();
  m_room.reset();  // the room holds this peer as its delegate
}

media::ClientResult<std::string> SimPeer::publish_video(media::TrackSource source,
                                                        std::string name) {
  auto slot = std::make_shared<std::function<void(media::VideoFramePtr)>>();
  auto track = std::make_shared<media::LocalVideoTrack>(source, std::move(name),
                                                        media::VideoDimensions{1920, 1080}, 30,
                                                        std::make_unique<PushCapturer>(slot));
  std::promise<media::ClientResult<std::shared_ptr<media::TrackPublication>>> done;
  auto future = done.get_future();
  m_room->local_participant()->publish_video_track(
      track, {}, [&done](auto result) { done.set_value(std::move(result)); });
  auto published = future.get();
  if (!published) {
    return std::unexpected(published.error());
  }
  const auto sid = (*published)->sid();
  // Locked only after the wait: a delegate callback needs this mutex in `record`, and holding it
  // earlier could stall the client's thread before it completes the publish.
  std::lock_guard lock(m_mutex);
  m_published[sid] = track;
  // Looks into the slot at each send instead of copying the function, so pictures sent before
  // `start` or after `stop` are dropped.
  m_senders[sid] = [slot](media::VideoFramePtr frame) {
    if (*slot) {
      (*slot)(std::move(frame));
    }
  };
  return sid;
}

// Copies the sender out and calls it unlocked, because a delivery that reached `record_frame` on
// the same thread would lock the non-recursive mutex twice. An unknown sid is ignored.
void SimPeer::send_frame(const std::string& sid, media::VideoFramePtr frame) {
  std::function<void(media::VideoFramePtr)> send;
  {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_senders.find(sid); it != m_senders.end()) {
      send = it->second;
    }
  }
  if (send) {
    send(std::move(frame));
  }
}

std::vector<std::string> SimPeer::callbacks() const {
  std::lock_guard lock(m_mutex);
  return m_callbacks;
}

// The map is ordered by sid, so with two tracks of one source the lower sid wins, whichever was
// subscribed first. Entries stay after an unsubscribe.
std::string SimPeer::subscribed_sid(const std::string& source) const {
  std::lock_guard lock(m_mutex);
  for (const auto& [sid, received] : m_received) {
    if (received.source == source) {
      return sid;
    }
  }
  return {};
}

std::size_t SimPeer::frame_count(const std::string& sid) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_received.find(sid);
  return it == m_received.end() ? 0 : it->second.count;
}

media::VideoFramePtr SimPeer::latest_frame(const std::string& sid) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_received.find(sid);
  return it == m_received.end() ? nullptr : it->second.latest;
}

std::vector<std::int64_t> SimPeer::latencies(const std::string& sid) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_received.find(sid);
  return it == m_received.end() ? std::vector<std::int64_t>{} : it->second.latencies;
}

// The count is a running total, and pictures already received satisfy it at once: after 3
// pictures, waiting for two more means passing 5. False means the time ran out.
bool SimPeer::wait_for_frames(const std::string& sid, std::size_t count, int millis) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(millis), [&] {
    const auto it = m_received.find(sid);
    return it != m_received.end() && it->second.count >= count;
  });
}

// Searches the whole history, so an earlier identical line satisfies the wait immediately.
bool SimPeer::wait_for_callback(const std::string& line, int millis) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(millis), [&] {
    return std::ranges::find(m_callbacks, line) != m_callbacks.end();
  });
}

void SimPeer::record(std::string line) {
  {
    std::lock_guard lock(m_mutex);
    m_callbacks.push_back(std::move(line));
  }
  m_changed.notify_all();
}

// Creates the entry if `watch` has not done so yet, so an early picture is still counted.
void SimPeer::record_frame(const std::string& sid, const media::VideoFramePtr& frame) {
  {
    std::lock_guard lock(m_mutex);
    auto& received = m_received[sid];
    ++received.count;
    received.latest = frame;
    // Now minus the capture stamp: stamped 1000000 and received at 1000500 gives 500. The sender
    // must stamp from the same monotonic clock.
    received.latencies.push_back(media::monotonic_micros() - frame->timestampMicros);
  }
  m_changed.notify_all();
}

void SimPeer::watch(const std::shared_ptr<media::Participant>& participant,
                    const std::shared_ptr<media::TrackPublication>& publication) {
  (void)participant;
  const auto video = media::as_video_track(publication->track());
  if (!video) {
    return;
  }
  auto sink = std::make_shared<RecordingSink>(weak_from_this(), publication->sid());
  // Attached before locking, so a picture delivered from inside this call can still be recorded.
  // The assignment below then sets only the source and keeps the count.
  video->add_sink(sink);
  std::lock_guard lock(m_mutex);
  m_received[publication->sid()].source = bridge::track_source_text(publication->source());
  m_sinks.emplace_back(video, std::move(sink));
}

void SimPeer::participant_did_connect(media::Room&,
                                      const std::shared_ptr<media::RemoteParticipant>& p) {
  record("connected " + identity_of(*p));
}

void SimPeer::participant_did_disconnect(media::Room&,
                                         const std::shared_ptr<media::RemoteParticipant>& p) {
  record("disconnected " + identity_of(*p));
}

void SimPeer::participant_did_update_publication_mute(
    media::Room&, const std::shared_ptr<media::Participant>& p,
    const std::shared_ptr<media::TrackPublication>& publication, bool muted) {
  record(describe(muted ? "muted" : "unmuted", *p, *publication));
}

void SimPeer::participant_did_publish_track(
    media::Room&, const std::shared_ptr<media::RemoteParticipant>& p,
    const std::shared_ptr<media::TrackPublication>& publication) {
  record(describe("published", *p, *publication));
}

void SimPeer::participant_did_subscribe_track(
    media::Room&, const std::shared_ptr<media::RemoteParticipant>& p,
    const std::shared_ptr<media::TrackPublication>& publication) {
  // Watching comes before recording, so a test that has waited for the "subscribed" line can
  // already find the sid and its sink in place.
  watch(p, publication);
  record(describe("subscribed", *p, *publication));
}

void SimPeer::participant_did_unsubscribe_track(
    media::Room&, const std::shared_ptr<media::RemoteParticipant>& p,
    const std::shared_ptr<media::TrackPublication>& publication) {
  record(describe("unsubscribed", *p, *publication));
}

}  // namespace lumo::call_core::testkit
