#include "media/room.h"

#include <utility>

#include "media/audio_engine.h"
#include "media/client_queue.h"
#include "media/sim/sim_server.h"

namespace lumo::call_core::media {
namespace {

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
    : instance_id_(++next_room_id),
      delegate_(std::move(delegate)),
      options_(options),
      local_(std::make_shared<LocalParticipant>(std::nullopt, std::nullopt)) {}

std::shared_ptr<Room> Room::create(std::shared_ptr<RoomDelegate> delegate, RoomOptions options) {
  // The media engine is set up with the first room; the audio device module is fixed from then.
  AudioEngine::shared().mark_media_engine_set_up();
  auto room = std::make_shared<Room>(std::move(delegate), options);
  room->local_->set_room(room);
  return room;
}

std::map<std::string, std::shared_ptr<RemoteParticipant>> Room::remote_participants() const {
  std::lock_guard lock(mutex_);
  return remotes_;
}

std::shared_ptr<RemoteParticipant> Room::find_remote(const std::string& identity) const {
  std::lock_guard lock(mutex_);
  const auto it = remotes_.find(identity);
  return it == remotes_.end() ? nullptr : it->second;
}

void Room::connect(std::string url, std::string token, ConnectOptions /*options*/,
                   Completion<void> done) {
  auto self = shared_from_this();
  ClientQueue::shared().post(
      [self, url = std::move(url), token = std::move(token), done = std::move(done)] {
        if (self->state_.load() != ConnectionState::disconnected) {
          done(std::unexpected(ClientError{ErrorKind::invalidState, "room is already connected"}));
          return;
        }
        const auto roomName = sim::parse_sim_url(url);
        if (!roomName) {
          const auto scheme = scheme_of(url);
          if (scheme == "sim" || scheme.empty()) {
            done(std::unexpected(
                ClientError{ErrorKind::failedToParseUrl, "invalid server URL: \"" + url + "\""}));
          } else {
            done(std::unexpected(ClientError{
                ErrorKind::unsupportedTransport,
                "no media transport for \"" + scheme + "://\" server URLs in this build"}));
          }
          return;
        }
        const auto identity = sim::parse_sim_token(token);
        if (!identity) {
          done(std::unexpected(ClientError{ErrorKind::failedToConnect, "invalid access token"}));
          return;
        }
        self->state_.store(ConnectionState::connecting);
        auto joined = sim::SimServer::shared().join(self, *roomName, *identity);
        if (!joined) {
          self->state_.store(ConnectionState::disconnected);
          done(std::unexpected(joined.error()));
          return;
        }
        self->local_->set_identity(identity->identity, identity->name);
        {
          std::lock_guard lock(self->mutex_);
          self->sim_room_ = *roomName;
        }
        for (const auto& info : *joined) {
          auto remote = self->make_remote(info);
          std::lock_guard lock(self->mutex_);
          self->remotes_[info.identity.value_or("")] = std::move(remote);
        }
        self->state_.store(ConnectionState::connected);
        done({});
      });
}

void Room::disconnect(std::function<void()> done) {
  auto self = shared_from_this();
  ClientQueue::shared().post([self, done = std::move(done)] {
    if (self->state_.load() == ConnectionState::disconnected) {
      done();
      return;
    }
    std::string roomName;
    {
      std::lock_guard lock(self->mutex_);
      roomName = self->sim_room_;
    }
    sim::SimServer::shared().leave(*self, roomName);
    self->detach_all(true);
    self->delegate_->did_disconnect(*self, std::nullopt);
    done();
  });
}

void Room::detach_all(bool stopLocalTracks) {
  std::map<std::string, std::shared_ptr<RemoteParticipant>> remotes;
  {
    std::lock_guard lock(mutex_);
    remotes.swap(remotes_);
    sim_room_.clear();
  }
  for (const auto& [sid, publication] : local_->publications()) {
    local_->remove_publication(sid);
    if (auto track = publication->track(); track && stopLocalTracks) {
      track->stop();
    }
  }
  state_.store(ConnectionState::disconnected);
}

std::shared_ptr<TrackPublication> Room::make_remote_publication(
    const std::shared_ptr<RemoteParticipant>& participant, const PublicationInfo& info) {
  auto publication =
      std::make_shared<TrackPublication>(info.sid, info.kind, info.source, info.name, info.muted);
  participant->add_publication(publication);
  return publication;
}

std::shared_ptr<RemoteParticipant> Room::make_remote(const RemoteParticipantInfo& info) {
  auto remote = std::make_shared<RemoteParticipant>(info.identity, info.name);
  remote->set_room(weak_from_this());
  for (const auto& publicationInfo : info.publications) {
    auto publication = make_remote_publication(remote, publicationInfo);
    if (publicationInfo.subscribed && options_.autoSubscribe) {
      publication->set_track(make_remote_track(publicationInfo));
    }
  }
  return remote;
}

void Room::handle_participant_joined(const RemoteParticipantInfo& info) {
  auto remote = make_remote(info);
  {
    std::lock_guard lock(mutex_);
    remotes_[info.identity.value_or("")] = remote;
  }
  delegate_->participant_did_connect(*this, remote);
}

void Room::handle_participant_left(const std::string& identity) {
  std::shared_ptr<RemoteParticipant> remote;
  {
    std::lock_guard lock(mutex_);
    const auto it = remotes_.find(identity);
    if (it == remotes_.end()) {
      return;
    }
    remote = std::move(it->second);
    remotes_.erase(it);
  }
  for (const auto& [sid, publication] : remote->publications()) {
    if (publication->track()) {
      delegate_->participant_did_unsubscribe_track(*this, remote, publication);
      publication->set_track(nullptr);
    }
  }
  delegate_->participant_did_disconnect(*this, remote);
}

void Room::handle_track_published(const std::string& identity, const PublicationInfo& info) {
  const auto remote = find_remote(identity);
  if (!remote) {
    return;
  }
  const auto publication = make_remote_publication(remote, info);
  delegate_->participant_did_publish_track(*this, remote, publication);
  if (info.subscribed && options_.autoSubscribe) {
    publication->set_track(make_remote_track(info));
    delegate_->participant_did_subscribe_track(*this, remote, publication);
  }
}

void Room::handle_track_unpublished(const std::string& identity, const std::string& sid) {
  const auto remote = find_remote(identity);
  if (!remote) {
    return;
  }
  const auto publication = remote->remove_publication(sid);
  if (publication && publication->track()) {
    delegate_->participant_did_unsubscribe_track(*this, remote, publication);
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
  delegate_->participant_did_update_publication_mute(*this, remote, publication, muted);
}

void Room::handle_speakers(const std::vector<std::string>& identities) {
  std::vector<std::shared_ptr<Participant>> speakers;
  const auto localIdentity = local_->identity();
  for (const auto& identity : identities) {
    if (localIdentity && *localIdentity == identity) {
      speakers.push_back(local_);
    } else if (auto remote = find_remote(identity)) {
      speakers.push_back(std::move(remote));
    }
  }
  delegate_->did_update_speaking_participants(*this, speakers);
}

void Room::handle_reconnect(ReconnectMode mode) {
  state_.store(ConnectionState::reconnecting);
  delegate_->is_reconnecting(*this, mode);
  state_.store(ConnectionState::connected);
  delegate_->did_reconnect(*this, mode);
}

void Room::handle_server_disconnect(const ClientError& error) {
  detach_all(true);
  delegate_->did_disconnect(*this, error);
}

void Room::handle_video_frames(const std::string& identity, const std::string& sid, int count) {
  const auto remote = find_remote(identity);
  const auto publication = remote ? remote->publication(sid) : nullptr;
  const auto video = publication ? as_video_track(publication->track()) : nullptr;
  if (!video) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    video->deliver(make_synthetic_frame(64, 36, i));
  }
}

ClientResult<std::string> Room::transport_publish(const Track& track) {
  if (state_.load() != ConnectionState::connected) {
    return std::unexpected(
        ClientError{ErrorKind::invalidState, "room is not connected to a server"});
  }
  std::string roomName;
  {
    std::lock_guard lock(mutex_);
    roomName = sim_room_;
  }
  return sim::SimServer::shared().publish(roomName, track);
}

ClientResult<void> Room::transport_set_muted(const TrackPublication& publication, bool muted) {
  if (state_.load() != ConnectionState::connected) {
    return std::unexpected(
        ClientError{ErrorKind::invalidState, "room is not connected to a server"});
  }
  std::string roomName;
  {
    std::lock_guard lock(mutex_);
    roomName = sim_room_;
  }
  return sim::SimServer::shared().set_muted(roomName, publication.sid(), muted);
}

ClientResult<void> Room::transport_unpublish(const TrackPublication& publication) {
  if (state_.load() != ConnectionState::connected) {
    return std::unexpected(
        ClientError{ErrorKind::invalidState, "room is not connected to a server"});
  }
  std::string roomName;
  {
    std::lock_guard lock(mutex_);
    roomName = sim_room_;
  }
  return sim::SimServer::shared().unpublish(roomName, publication.sid());
}

void Room::report_local_mute(const std::shared_ptr<TrackPublication>& publication, bool muted) {
  delegate_->participant_did_update_publication_mute(*this, local_, publication, muted);
}

}  // namespace lumo::call_core::media
