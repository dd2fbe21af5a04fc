/*
 * Joins a room's state to its transport and its delegate. connect picks a transport by URL scheme
 * and fills the participants from its reply; after that the handle_ methods apply incoming events
 * to the participants and then tell the delegate, while the transport_ methods pass on the local
 * participant's requests. m_mutex guards the transport pointer, the remote participants and the
 * senders, and it is not held during delegate callbacks or sink changes. The connection state is
 * read and written separately from that mutex.
 */
#include "media/room.h"

#include <utility>

#include "diagnostics/log.h"
#include "media/audio_engine.h"
#include "media/client_queue.h"
#include "media/sim/sim_server.h"
#include "media/sim/sim_transport.h"

namespace lumo::call_core::media {
namespace {

// Incremented before use, so ids start at 1, and atomic so that rooms created on different threads
// get different ones.
std::atomic<std::uint64_t> next_room_id{0};

std::shared_ptr<Track> make_remote_track(const PublicationInfo& info) {
  if (info.kind == TrackKind::video) {
    return std::make_shared<RemoteVideoTrack>(info.source, info.name);
  }
  return std::make_shared<RemoteAudioTrack>(info.source, info.name);
}

std::string scheme_of(const std::string& url) {
  const auto colon = url.find("://");
  return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

}  // namespace

Room::Room(std::shared_ptr<RoomDelegate> delegate, RoomOptions options)
    : m_instance_id(++next_room_id),
      m_delegate(std::move(delegate)),
      m_options(options),
      m_local(std::make_shared<LocalParticipant>(std::nullopt, std::nullopt)) {}

// Rooms should be made here and not through the constructor: the local participant needs a weak
// reference to the room, which exists once a shared_ptr owns it. Without set_room every publish
// would answer "not connected".
std::shared_ptr<Room> Room::create(std::shared_ptr<RoomDelegate> delegate, RoomOptions options) {
  // The media engine is set up with the first room; the audio device module is fixed from then.
  AudioEngine::shared().mark_media_engine_set_up();
  auto room = std::make_shared<Room>(std::move(delegate), options);
  room->m_local->set_room(room);
  return room;
}

std::map<std::string, std::shared_ptr<RemoteParticipant>> Room::remote_participants() const {
  std::lock_guard lock(m_mutex);
  return m_remotes;
}

std::shared_ptr<RemoteParticipant> Room::find_remote(const std::string& identity) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_remotes.find(identity);
  return it == m_remotes.end() ? nullptr : it->second;
}

ClientResult<std::unique_ptr<RoomTransport>> make_room_transport(const std::string& url) {
  const auto scheme = scheme_of(url);
  if (scheme == "sim") {
    return std::make_unique<sim::SimTransport>();
  }
  if (scheme.empty()) {
    return std::unexpected(
        ClientError{ErrorKind::failedToParseUrl, "invalid server URL: \"" + url + "\""});
  }
  return std::unexpected(
      ClientError{ErrorKind::unsupportedTransport,
                  "no media transport for \"" + scheme + "://\" server URLs in this build"});
}

// Returns a shared copy, so the transport stays alive through a call made after the lock is
// released.
std::shared_ptr<RoomTransport> Room::transport() const {
  std::lock_guard lock(m_mutex);
  return m_transport;
}

void Room::connect(std::string url, std::string token, ConnectOptions options,
                   Completion<void> done) {
  auto self = shared_from_this();
  ClientQueue::shared().post(
      [self, url = std::move(url), token = std::move(token), options, done = std::move(done)] {
        // Checked on the client thread, so two connects posted together run in turn and the second
        // sees the first one's outcome. Neither disconnect nor detach_all clears the transport, so
        // a room that has once connected refuses another connect; a new room is needed.
        if (self->m_state.load() != ConnectionState::disconnected || self->transport()) {
          done(std::unexpected(ClientError{ErrorKind::invalidState, "room is already connected"}));
          return;
        }
        auto made = make_room_transport(url);
        if (!made) {
          done(std::unexpected(made.error()));
          return;
        }
        std::shared_ptr<RoomTransport> transport = std::move(*made);
        self->m_state.store(ConnectionState::connecting);
        auto reply = transport->connect(self, url, token, options, self->m_options);
        if (!reply) {
          // The transport has not been stored yet, so after a failed attempt connect can be called
          // again.
          self->m_state.store(ConnectionState::disconnected);
          done(std::unexpected(reply.error()));
          return;
        }
        // handle_speakers recognises the local participant by this identity.
        self->m_local->set_identity(reply->identity, reply->name);
        {
          std::lock_guard lock(self->m_mutex);
          self->m_transport = transport;
        }
        for (const auto& info : reply->participants) {
          auto remote = self->make_remote(info);
          std::lock_guard lock(self->m_mutex);
          // Participants without an identity are filed under the empty string, so a second one
          // would replace the first. Those already present at joining are reported by no delegate
          // callback; the caller finds them in remote_participants.
          self->m_remotes[info.identity.value_or("")] = std::move(remote);
        }
        // Set after the transport and participants are stored, because the transport_ methods
        // require both this state and a transport.
        self->m_state.store(ConnectionState::connected);
        diagnostics::log_info("[NativeCallCore] phase=join event=transport transport=" +
                              std::string(transport->name()));
        done({});
      });
}

void Room::disconnect(std::function<void()> done) {
  auto self = shared_from_this();
  ClientQueue::shared().post([self, done = std::move(done)] {
    // Covers a repeated call and a disconnect already made by the server: the caller is answered,
    // but the delegate is not told a second time.
    if (self->m_state.load() == ConnectionState::disconnected) {
      done();
      return;
    }
    if (const auto transport = self->transport()) {
      transport->disconnect();
    }
    self->detach_all(true);
    // No error means the disconnect was asked for locally; handle_server_disconnect passes the
    // reason instead.
    self->m_delegate->did_disconnect(*self, std::nullopt);
    done();
  });
}

// Brings the room back to having no participants, senders or local publications. It makes no
// delegate callbacks, so both callers report the disconnect afterwards, when the state already
// reads disconnected.
void Room::detach_all(bool stop_local_tracks) {
  std::map<std::string, std::shared_ptr<RemoteParticipant>> remotes;
  decltype(m_senders) senders;
  {
    std::lock_guard lock(m_mutex);
    // The maps are emptied by swapping under the lock; sinks are then removed, and the old
    // participants released, with the lock free.
    remotes.swap(m_remotes);
    senders.swap(m_senders);
  }
  // Senders are detached before the tracks stop, so the tracks no longer feed the transport during
  // the teardown.
  for (const auto& [sid, sender] : senders) {
    sender.first->remove_sink(sender.second);
  }
  // The loop walks a copy of the map, which makes removing entries inside it valid. Tracks are
  // stopped here whatever stopLocalTrackOnUnpublish says.
  for (const auto& [sid, publication] : m_local->publications()) {
    m_local->remove_publication(sid);
    if (auto track = publication->track(); track && stop_local_tracks) {
      track->stop();
    }
  }
  m_state.store(ConnectionState::disconnected);
}

std::shared_ptr<TrackPublication> Room::make_remote_publication(
    const std::shared_ptr<RemoteParticipant>& participant, const PublicationInfo& info) {
  auto publication =
      std::make_shared<TrackPublication>(info.sid, info.kind, info.source, info.name, info.muted);
  participant->add_publication(publication);
  return publication;
}

// Builds the participant completely before it enters m_remotes. The room is set first, so that the
// change notices posted by set_track can reach it.
std::shared_ptr<RemoteParticipant> Room::make_remote(const RemoteParticipantInfo& info) {
  auto remote = std::make_shared<RemoteParticipant>(info.identity, info.name);
  remote->set_room(weak_from_this());
  for (const auto& publication_info : info.publications) {
    auto publication = make_remote_publication(remote, publication_info);
    // Both are needed: the publication must be marked subscribed and the room must have automatic
    // subscription on. Otherwise the publication is listed without a track.
    if (publication_info.subscribed && m_options.autoSubscribe) {
      publication->set_track(make_remote_track(publication_info));
    }
  }
  return remote;
}

void Room::handle_participant_joined(const RemoteParticipantInfo& info) {
  auto remote = make_remote(info);
  {
    std::lock_guard lock(m_mutex);
    // Stored before the callback, so the delegate can already find the participant in the room. A
    // second join under the same identity replaces the earlier object.
    m_remotes[info.identity.value_or("")] = remote;
  }
  m_delegate->participant_did_connect(*this, remote);
}

void Room::handle_participant_left(const std::string& identity) {
  std::shared_ptr<RemoteParticipant> remote;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_remotes.find(identity);
    if (it == m_remotes.end()) {
      return;
    }
    // Taken out of the map first, so during the callbacks below the room no longer lists the
    // participant; the local reference keeps it alive until they are done.
    remote = std::move(it->second);
    m_remotes.erase(it);
  }
  for (const auto& [sid, publication] : remote->publications()) {
    if (publication->track()) {
      // The delegate is called while the track is still attached, so it can detach its own sinks
      // or views; the track is cleared right after.
      m_delegate->participant_did_unsubscribe_track(*this, remote, publication);
      publication->set_track(nullptr);
    }
  }
  m_delegate->participant_did_disconnect(*this, remote);
}

void Room::handle_track_published(const std::string& identity, const PublicationInfo& info) {
  const auto remote = find_remote(identity);
  if (!remote) {
    return;
  }
  const auto publication = make_remote_publication(remote, info);
  // The delegate hears of the publication before its subscription, and the track is attached
  // between the two, so it is present in the second callback.
  m_delegate->participant_did_publish_track(*this, remote, publication);
  if (info.subscribed && m_options.autoSubscribe) {
    publication->set_track(make_remote_track(info));
    m_delegate->participant_did_subscribe_track(*this, remote, publication);
  }
}

void Room::handle_track_unpublished(const std::string& identity, const std::string& sid) {
  const auto remote = find_remote(identity);
  if (!remote) {
    return;
  }
  // An unknown sid gives null and nothing happens. A publication without a track is removed with
  // no delegate callback, as there is no subscription to end.
  const auto publication = remote->remove_publication(sid);
  if (publication && publication->track()) {
    m_delegate->participant_did_unsubscribe_track(*this, remote, publication);
    publication->set_track(nullptr);
  }
}

void Room::handle_remote_mute(const std::string& identity, const std::string& sid, bool muted) {
  const auto remote = find_remote(identity);
  const auto publication = remote ? remote->publication(sid) : nullptr;
  if (!publication) {
    return;
  }
  publication->set_muted(muted);
  m_delegate->participant_did_update_publication_mute(*this, remote, publication, muted);
}

void Room::handle_speakers(const std::vector<std::string>& identities) {
  std::vector<std::shared_ptr<Participant>> speakers;
  const auto local_identity = m_local->identity();
  // Keeps the order of the incoming list and skips identities that match no participant. An empty
  // list still reaches the delegate, which is how it learns that nobody is speaking.
  for (const auto& identity : identities) {
    if (local_identity && *local_identity == identity) {
      speakers.push_back(m_local);
    } else if (auto remote = find_remote(identity)) {
      speakers.push_back(std::move(remote));
    }
  }
  m_delegate->did_update_speaking_participants(*this, speakers);
}

void Room::handle_reconnect(ReconnectMode mode) {
  // During is_reconnecting the state is not connected, so publish, mute and unpublish are refused
  // then; it is connected again before did_reconnect runs. Participants and publications are kept.
  m_state.store(ConnectionState::reconnecting);
  m_delegate->is_reconnecting(*this, mode);
  m_state.store(ConnectionState::connected);
  m_delegate->did_reconnect(*this, mode);
}

void Room::handle_server_disconnect(const ClientError& error) {
  detach_all(true);
  m_delegate->did_disconnect(*this, error);
}

void Room::handle_video_frame(const std::string& identity, const std::string& sid,
                              const VideoFramePtr& frame) {
  const auto remote = find_remote(identity);
  const auto publication = remote ? remote->publication(sid) : nullptr;
  // A frame for an unknown participant or publication, or one without a video track, is dropped;
  // this can happen when frames cross with an unpublish.
  if (const auto video = publication ? as_video_track(publication->track()) : nullptr) {
    video->deliver(frame);
  }
}

namespace {

// Carries a published local video track's pictures to the transport.
class TransportSender final : public VideoFrameSink {
 public:
  // The transport is held weakly, so a sink still attached to a track does not keep it alive;
  // frames arriving after it is gone are dropped.
  TransportSender(std::weak_ptr<RoomTransport> transport, std::string sid)
      : m_transport(std::move(transport)), m_sid(std::move(sid)) {}
  void on_frame(const VideoFramePtr& frame) override {
    if (const auto transport = m_transport.lock()) {
      transport->send_video_frame(m_sid, frame);
    }
  }

 private:
  std::weak_ptr<RoomTransport> m_transport;
  std::string m_sid;
};

ClientError not_connected_to_server() {
  return ClientError{ErrorKind::invalidState, "room is not connected to a server"};
}

}  // namespace

ClientResult<std::string> Room::transport_publish(const std::shared_ptr<Track>& track,
                                                  const PublishRequest& request) {
  const auto transport = this->transport();
  if (m_state.load() != ConnectionState::connected || !transport) {
    return std::unexpected(not_connected_to_server());
  }
  // The transport goes first because the sender needs the sid it returns. On failure no sink has
  // been attached, so there is nothing to undo here.
  auto sid = transport->publish(*track, request);
  if (!sid) {
    return sid;
  }
  if (auto video = as_video_track(track); video && track->kind() == TrackKind::video) {
    auto sender = std::make_shared<TransportSender>(transport, *sid);
    video->add_sink(sender);
    std::lock_guard lock(m_mutex);
    // Track and sink are kept together under the sid so that stop_sending or detach_all can later
    // remove exactly this sink from this track.
    m_senders[*sid] = {std::move(video), std::move(sender)};
  }
  return sid;
}

void Room::stop_sending(const std::string& sid) {
  std::pair<std::shared_ptr<VideoTrack>, std::shared_ptr<VideoFrameSink>> sender;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_senders.find(sid);
    if (it == m_senders.end()) {
      // Normal for audio publications, which have no sender.
      return;
    }
    sender = std::move(it->second);
    m_senders.erase(it);
  }
  // Called after the lock is released, so the room's mutex is not held while the track changes its
  // sinks.
  sender.first->remove_sink(sender.second);
}

ClientResult<void> Room::transport_set_muted(const TrackPublication& publication, bool muted) {
  const auto transport = this->transport();
  if (m_state.load() != ConnectionState::connected || !transport) {
    return std::unexpected(not_connected_to_server());
  }
  // Changes nothing in the publication itself; LocalParticipant::set_muted sets the flag once this
  // succeeds.
  return transport->set_muted(publication.sid(), muted);
}

ClientResult<void> Room::transport_unpublish(const TrackPublication& publication) {
  const auto transport = this->transport();
  if (m_state.load() != ConnectionState::connected || !transport) {
    return std::unexpected(not_connected_to_server());
  }
  auto result = transport->unpublish(publication.sid());
  // When the transport refuses, the sender stays attached and pictures keep flowing, matching the
  // publication that stays listed.
  if (result) {
    stop_sending(publication.sid());
  }
  return result;
}

void Room::report_local_mute(const std::shared_ptr<TrackPublication>& publication, bool muted) {
  // The same callback serves remote mutes, so the delegate tells them apart by the participant
  // passed.
  m_delegate->participant_did_update_publication_mute(*this, m_local, publication, muted);
}

}  // namespace lumo::call_core::media
