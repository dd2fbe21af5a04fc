#include "media/sim/sim_server.h"

#include <algorithm>
#include <cstdlib>

#include "diagnostics/log.h"

namespace lumo::call_core::media::sim {
namespace {

constexpr std::string_view kScheme = "sim://";

std::string kind_letter(TrackKind kind) {
  return kind == TrackKind::video ? "V" : "A";
}

// The newline ends the room name, so that rebuild_routes can erase one room's entries by prefix.
// Clearing room "a" removes keys starting with "a\n" and leaves "ab\nTR_VL1" alone.
std::string route_key(const std::string& room_name, const std::string& sid) {
  return room_name + '\n' + sid;
}

std::string on_off(bool value) {
  return value ? "on" : "off";
}

std::string text_or_none(const std::optional<std::string>& value) {
  return value ? *value : "none";
}

// Layers of 320 by 180 and 640 by 360 give "[320x180,640x360]"; no layers give "[]".
std::string layers_text(const std::vector<VideoDimensions>& layers) {
  std::string out = "[";
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (i > 0)
      out += ',';
    out += std::to_string(layers[i].width);
    out += 'x';
    out += std::to_string(layers[i].height);
  }
  return out + "]";
}

std::string encoding_text(const std::optional<VideoEncoding>& encoding) {
  if (!encoding) {
    return "none";
  }
  return std::to_string(encoding->maxBitrate) + "bps@" + std::to_string(encoding->maxFps);
}

std::string degradation_text(const std::optional<DegradationPreference>& preference) {
  if (!preference) {
    return "automatic";
  }
  // Without a default case, compilers that check enum switches can warn when an enumerator is
  // added. The return after the switch covers a value outside the listed ones.
  switch (*preference) {
    case DegradationPreference::maintainFramerate:
      return "maintainFramerate";
    case DegradationPreference::maintainResolution:
      return "maintainResolution";
    case DegradationPreference::balanced:
      return "balanced";
    case DegradationPreference::disabled:
      return "disabled";
  }
  return "automatic";
}

}  // namespace

std::optional<std::string> parse_sim_url(std::string_view url) {
  if (!url.starts_with(kScheme)) {
    return std::nullopt;
  }
  std::string_view name = url.substr(kScheme.size());
  while (name.ends_with('/')) {
    name.remove_suffix(1);
  }
  if (name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(name);
}

// Splits at the first bar: "alice|Alice B" has identity "alice" and name "Alice B". "alice|" has a
// name that is present but empty, while "alice" has none. An empty identity, as in "|Alice", is
// refused.
std::optional<SimToken> parse_sim_token(std::string_view token) {
  // Without a bar this is npos, and substr(0, npos) then takes the whole token as the identity.
  const auto bar = token.find('|');
  SimToken parsed{std::string(token.substr(0, bar)), std::nullopt};
  if (bar != std::string_view::npos) {
    parsed.name = std::string(token.substr(bar + 1));
  }
  if (parsed.identity.empty()) {
    return std::nullopt;
  }
  return parsed;
}

// Reads the environment afresh on each call, so the answer is not fixed for the life of a room. An
// unset variable or one without an identity turns the echo off.
std::optional<SimToken> echo_participant() {
  const char* value = std::getenv("LUMO_CALL_TEST_SIM_ECHO");
  return value != nullptr ? parse_sim_token(value) : std::nullopt;
}

// Writes the publish options as one line of key=value text, which publish puts in the signalling
// log. Code that compares log entries depends on this exact wording and order.
std::string describe_video_publish(const Track& track, const VideoPublishOptions& options) {
  std::string out;
  // The cast gives null for a track that is not a LocalVideoTrack; the text then starts at "name="
  // and leaves out the capture part.
  if (const auto* local = dynamic_cast<const LocalVideoTrack*>(&track)) {
    out += "capture=" + std::to_string(local->dimensions().width) + "x" +
           std::to_string(local->dimensions().height) + "@" + std::to_string(local->fps()) + " " +
           local->capture_description();
    if (const auto& camera = local->camera_options()) {
      out += " cameraDevice=" + text_or_none(camera->deviceId) +
             " deviceType=" + text_or_none(camera->deviceType) +
             " position=" + std::to_string(camera->position) +
             " format=" + text_or_none(camera->preferredFormat);
    }
    if (const auto& screen = local->screen_share_options()) {
      std::string excluded = "[";
      for (std::size_t i = 0; i < screen->excludedWindowNumbers.size(); ++i) {
        excluded += (i ? "," : "") + std::to_string(screen->excludedWindowNumbers[i]);
      }
      out += " cursor=" + on_off(screen->showCursor) + " appAudio=" + on_off(screen->appAudio) +
             " broadcastExtension=" + on_off(screen->useBroadcastExtension) +
             " includeCurrentApplication=" + on_off(screen->includeCurrentApplication) +
             " excludedWindows=" + excluded + "]";
    }
    out += " statistics=" + on_off(local->reports_statistics()) + " ";
  }
  out += "name=" + text_or_none(options.name) + " encoding=" + encoding_text(options.encoding) +
         " screenShareEncoding=" + encoding_text(options.screenShareEncoding) +
         " simulcast=" + on_off(options.simulcast) +
         " simulcastLayers=" + layers_text(options.simulcastLayers) +
         " screenShareSimulcastLayers=" + layers_text(options.screenShareSimulcastLayers) +
         " codec=" + text_or_none(options.preferredCodec) +
         " backupCodec=" + text_or_none(options.preferredBackupCodec) +
         " degradation=" + degradation_text(options.degradationPreference) +
         " streamName=" + text_or_none(options.streamName);
  return out;
}

SimServer& SimServer::shared() {
  // Allocated once and never deleted, so calls made while the process is exiting, from other
  // threads or static destructors, still find a live server. Initialization of a local static is
  // thread-safe, but that does not cover the server's own state.
  static auto* server = new SimServer();
  return *server;
}

// Consumes one use of a fault armed by fail_next. With times at 2, the next two calls of that
// operation fail and the third goes through. Operations call this before touching room state, so a
// failed call changes nothing and logs nothing.
std::optional<ClientError> SimServer::take_fault(Operation operation) {
  const auto it = m_faults.find(operation);
  if (it == m_faults.end()) {
    return std::nullopt;
  }
  // Copied out because the entry may be erased two lines below.
  auto error = it->second.first;
  if (--it->second.second <= 0) {
    m_faults.erase(it);
  }
  return error;
}

// Looks the room up with find, so asking about an unknown name does not create it.
std::vector<std::shared_ptr<Room>> SimServer::attached(const std::string& room_name) {
  const auto it = m_rooms.find(room_name);
  if (it == m_rooms.end()) {
    return {};
  }
  return others(it->second, nullptr);
}

// Returns owning pointers in a separate vector, so rooms stay alive while they are notified and a
// handler that makes a room join or leave does not disturb the caller's loop. A null `except`
// leaves nobody out. Expired members are erased first, which can invalidate pointers from
// find_member; callers copy what they need from a member before calling this.
std::vector<std::shared_ptr<Room>> SimServer::others(RoomState& state, const Room* except) {
  std::erase_if(state.members, [](const auto& member) { return member.room.expired(); });
  std::vector<std::shared_ptr<Room>> rooms;
  for (const auto& member : state.members) {
    if (member.key == except) {
      continue;
    }
    if (auto room = member.room.lock()) {
      rooms.push_back(std::move(room));
    }
  }
  return rooms;
}

// Searches the scripted and echo participants, not the joined members. A participant without an
// identity matches "". The pointer goes into a vector and holds until `remotes` next changes.
RemoteParticipantInfo* SimServer::find_remote(RoomState& state, const std::string& identity) {
  const auto it = std::ranges::find_if(
      state.remotes, [&](const auto& info) { return info.identity.value_or("") == identity; });
  return it == state.remotes.end() ? nullptr : &*it;
}

// Compares addresses, so no weak_ptr has to be locked. An address can be reused once a room is
// gone, which is why join forgets expired members before it adds a new one.
SimServer::Member* SimServer::find_member(RoomState& state, const Room& room) {
  const auto it =
      std::ranges::find_if(state.members, [&](const auto& member) { return member.key == &room; });
  return it == state.members.end() ? nullptr : &*it;
}

// The echo participant is a remote that republishes local video, added once per room name. join
// calls this before it takes its snapshot, so the joining room finds the echo in its reply while
// rooms already there get the event.
void SimServer::add_echo_participant(const std::string& room_name, RoomState& state) {
  const auto echo = echo_participant();
  if (!echo || find_remote(state, echo->identity) != nullptr) {
    return;
  }
  RemoteParticipantInfo info{echo->identity, echo->name, {}};
  state.remotes.push_back(info);
  state.log.push_back("echo " + echo->identity);
  diagnostics::log_info("[NativeCallCore] phase=sim event=echo_participant room=" + room_name +
                        " identity=" + echo->identity);
  for (const auto& room : others(state, nullptr)) {
    room->handle_participant_joined(info);
  }
}

// Here `sid` is the local publication's, and `echoes` maps it to the sid of its copy. Audio tracks
// have no entry, so for them this does nothing.
void SimServer::drop_echo(const std::string& room_name, RoomState& state, const std::string& sid) {
  const auto it = state.echoes.find(sid);
  if (it == state.echoes.end()) {
    return;
  }
  // Copied first, since erasing the entry on the next line ends the life of the string it refers
  // to.
  const auto echo_sid = it->second;
  state.echoes.erase(it);
  const auto echo = echo_participant();
  if (!echo) {
    return;
  }
  if (auto* remote = find_remote(state, echo->identity)) {
    std::erase_if(remote->publications, [&](const auto& p) { return p.sid == echo_sid; });
  }
  state.log.push_back("echo unpublish " + echo_sid);
  diagnostics::log_info("[NativeCallCore] phase=sim event=echo_unpublish room=" + room_name +
                        " sid=" + echo_sid);
  for (const auto& room : others(state, nullptr)) {
    room->handle_track_unpublished(echo->identity, echo_sid);
  }
}

// Derives the picture targets of one room from its members, publications and echoes. Say A and B
// are joined, A publishes video TR_VL1 and its echo is TR_VE2: the key for TR_VL1 then leads to B
// as A's TR_VL1, and to both A and B as the echo's TR_VE2.
void SimServer::rebuild_routes(const std::string& room_name, RoomState& state) {
  std::map<std::string, std::vector<Route>> routes;
  const auto echo = echo_participant();
  for (const auto& member : state.members) {
    for (const auto& publication : member.participant.publications) {
      if (publication.kind != TrackKind::video) {
        continue;
      }
      auto& targets = routes[route_key(room_name, publication.sid)];
      // The publisher is skipped here but not in the echo loop below, which is how it gets its own
      // pictures back.
      for (const auto& other : state.members) {
        if (other.key != member.key) {
          targets.push_back(
              {other.room, member.participant.identity.value_or(""), publication.sid});
        }
      }
      if (const auto it = state.echoes.find(publication.sid); echo && it != state.echoes.end()) {
        for (const auto& other : state.members) {
          targets.push_back({other.room, echo->identity, it->second});
        }
      }
    }
  }
  // Locked after the new table is built, so threads that send pictures wait just for the exchange.
  std::lock_guard lock(m_routes_mutex);
  // Old entries have to go before the merge, because map::merge leaves out a key that is already
  // present and the stale targets would stay.
  std::erase_if(m_routes,
                [&](const auto& entry) { return entry.first.starts_with(room_name + '\n'); });
  m_routes.merge(routes);
}

// Adds a room and returns who was there before it, with their publications. The order matters: the
// snapshot is taken and the other rooms are told before the new member is stored, so a room does
// not see itself in its reply or hear of its own arrival.
ClientResult<std::vector<RemoteParticipantInfo>> SimServer::join(const std::shared_ptr<Room>& room,
                                                                 const std::string& room_name,
                                                                 const SimToken& token) {
  if (auto fault = take_fault(Operation::connect)) {
    return std::unexpected(*fault);
  }
  auto& state = m_rooms[room_name];
  (void)others(state, nullptr);  // forget rooms that went away
  // An identity may be held by a scripted participant or by a joined room, and the two live in
  // separate lists.
  const bool taken = find_remote(state, token.identity) != nullptr ||
                     std::ranges::any_of(state.members, [&](const auto& member) {
                       return member.participant.identity == token.identity;
                     });
  if (taken) {
    return std::unexpected(
        ClientError{ErrorKind::duplicateIdentity, "duplicate identity: " + token.identity});
  }
  add_echo_participant(room_name, state);
  std::vector<RemoteParticipantInfo> present = state.remotes;
  for (const auto& member : state.members) {
    present.push_back(member.participant);
  }
  RemoteParticipantInfo self{token.identity, token.name, {}};
  for (const auto& other : others(state, nullptr)) {
    other->handle_participant_joined(self);
  }
  // The raw pointer stays usable for comparison after the weak reference has expired.
  state.members.push_back({room, room.get(), std::move(self)});
  state.log.push_back("join " + token.identity);
  return present;
}

// Also runs for a room that is no longer a member, for instance after disconnect_all; peers then
// hear nothing, but "leave" is still logged.
void SimServer::leave(const Room& room, const std::string& room_name) {
  const auto it = m_rooms.find(room_name);
  if (it == m_rooms.end()) {
    return;
  }
  auto& state = it->second;
  // Holds a copy because the stored member is erased before its publications and identity are
  // used. Erasing it first also keeps drop_echo from notifying the room that is leaving.
  std::optional<Member> leaving;
  if (auto* member = find_member(state, room)) {
    leaving = *member;
    std::erase_if(state.members, [&](const auto& m) { return m.key == &room; });
  }
  if (leaving) {
    for (const auto& publication : leaving->participant.publications) {
      drop_echo(room_name, state, publication.sid);
    }
    for (const auto& other : others(state, &room)) {
      other->handle_participant_left(leaving->participant.identity.value_or(""));
    }
  }
  rebuild_routes(room_name, state);
  state.log.push_back("leave");
}

// Records the track, tells the other rooms, and for video publishes a copy under the echo
// participant. Unlike set_muted and unpublish, it fails with invalidState when the room is not a
// member.
ClientResult<std::string> SimServer::publish(const std::string& room_name, const Room& room,
                                             const Track& track, const PublishRequest& request) {
  if (auto fault = take_fault(Operation::publish)) {
    return std::unexpected(*fault);
  }
  auto& state = m_rooms[room_name];
  auto* member = find_member(state, room);
  if (member == nullptr) {
    return std::unexpected(
        ClientError{ErrorKind::invalidState, "room is not connected to a server"});
  }
  // Local and echo sids share one counter. With nextSid at 4, a video track becomes TR_VL5 and its
  // echo TR_VE6; an audio track after that is TR_AL7.
  const auto sid = "TR_" + kind_letter(track.kind()) + "L" + std::to_string(++state.nextSid);
  state.log.push_back("publish " + sid + " " + track.name());
  if (request.video) {
    const auto options = describe_video_publish(track, *request.video);
    state.log.push_back("options " + sid + " " + options);
    diagnostics::log_info("[NativeCallCore] phase=publish transport=simulated sid=" + sid +
                          " track=" + track.name() + " " + options);
  }
  PublicationInfo info{sid, track.kind(), track.source(), track.name(), false, true};
  member->participant.publications.push_back(info);
  // Taken before others() runs, as that call may move the members and leave `member` dangling.
  const auto identity = member->participant.identity.value_or("");
  for (const auto& other : others(state, &room)) {
    other->handle_track_published(identity, info);
  }
  const auto echo = echo_participant();
  // The echo has to be in this room already, which happens at a join; having the variable set is
  // not enough.
  if (echo && track.kind() == TrackKind::video && find_remote(state, echo->identity) != nullptr) {
    const auto echo_sid = "TR_VE" + std::to_string(++state.nextSid);
    PublicationInfo copy{echo_sid, TrackKind::video, track.source(), track.name(), false, true};
    find_remote(state, echo->identity)->publications.push_back(copy);
    // rebuild_routes finds the copy's targets through this entry, so it must be there before the
    // call below.
    state.echoes[sid] = echo_sid;
    state.log.push_back("echo publish " + echo_sid + " of " + sid);
    diagnostics::log_info("[NativeCallCore] phase=sim event=echo_publish identity=" +
                          echo->identity + " sid=" + echo_sid + " of=" + sid);
    // Nobody is left out here: the publisher too sees the copy as a remote track.
    for (const auto& other : others(state, nullptr)) {
      other->handle_track_published(echo->identity, copy);
    }
  }
  // Comes after the notifications, so pictures are not routed to rooms under a sid they have not
  // been told about.
  rebuild_routes(room_name, state);
  return sid;
}

// A room that is not a member gets success, with the request still logged. Routes are not touched,
// so muting does not by itself stop pictures from being forwarded.
ClientResult<void> SimServer::set_muted(const std::string& room_name, const Room& room,
                                        const std::string& sid, bool muted) {
  if (auto fault = take_fault(muted ? Operation::mute : Operation::unmute)) {
    return std::unexpected(*fault);
  }
  auto& state = m_rooms[room_name];
  state.log.push_back((muted ? "mute " : "unmute ") + sid);
  auto* member = find_member(state, room);
  if (member == nullptr) {
    return {};
  }
  for (auto& publication : member->participant.publications) {
    if (publication.sid == sid) {
      publication.muted = muted;
    }
  }
  const auto identity = member->participant.identity.value_or("");
  for (const auto& other : others(state, &room)) {
    other->handle_remote_mute(identity, sid, muted);
  }
  return {};
}

// Succeeds for an unknown sid or a room that is not a member. The publication and its echo are
// removed before the routes are rebuilt, because the routes are derived from both.
ClientResult<void> SimServer::unpublish(const std::string& room_name, const Room& room,
                                        const std::string& sid) {
  if (auto fault = take_fault(Operation::unpublish)) {
    return std::unexpected(*fault);
  }
  auto& state = m_rooms[room_name];
  state.log.push_back("unpublish " + sid);
  if (auto* member = find_member(state, room)) {
    std::erase_if(member->participant.publications, [&](const auto& p) { return p.sid == sid; });
    const auto identity = member->participant.identity.value_or("");
    for (const auto& other : others(state, &room)) {
      other->handle_track_unpublished(identity, sid);
    }
  }
  drop_echo(room_name, state, sid);
  rebuild_routes(room_name, state);
  return {};
}

// Drops the picture when the sid has no route, as before publish has finished or after unpublish.
void SimServer::route_video_frame(const std::string& room_name, const std::string& sid,
                                  const VideoFramePtr& frame) {
  std::vector<Route> targets;
  {
    std::lock_guard lock(m_routes_mutex);
    const auto it = m_routes.find(route_key(room_name, sid));
    if (it == m_routes.end()) {
      return;
    }
    // The targets are copied so that the lock is not held while rooms handle the picture; a
    // handler may then publish or unpublish without deadlocking. A picture picked up just before
    // an unpublish can still be delivered just after it.
    targets = it->second;
  }
  for (const auto& target : targets) {
    if (const auto room = target.room.lock()) {
      room->handle_video_frame(target.identity, target.sid, frame);
    }
  }
}

// Creates the room state if needed, so participants can be set up before anyone joins; join then
// hands them over in its snapshot.
void SimServer::add_participant(const std::string& room_name, const RemoteParticipantInfo& info) {
  auto& state = m_rooms[room_name];
  state.remotes.push_back(info);
  for (const auto& room : others(state, nullptr)) {
    room->handle_participant_joined(info);
  }
}

void SimServer::remove_participant(const std::string& room_name, const std::string& identity) {
  auto& remotes = m_rooms[room_name].remotes;
  std::erase_if(remotes, [&](const auto& info) { return info.identity.value_or("") == identity; });
  for (const auto& room : attached(room_name)) {
    room->handle_participant_left(identity);
  }
}

// An unknown identity skips the record, yet attached rooms still get the event. No route is built,
// since pictures of scripted participants come in through push_video_frame.
void SimServer::publish_remote(const std::string& room_name, const std::string& identity,
                               const PublicationInfo& info) {
  if (auto* remote = find_remote(m_rooms[room_name], identity)) {
    remote->publications.push_back(info);
  }
  for (const auto& room : attached(room_name)) {
    room->handle_track_published(identity, info);
  }
}

void SimServer::unpublish_remote(const std::string& room_name, const std::string& identity,
                                 const std::string& sid) {
  if (auto* remote = find_remote(m_rooms[room_name], identity)) {
    std::erase_if(remote->publications, [&](const auto& p) { return p.sid == sid; });
  }
  for (const auto& room : attached(room_name)) {
    room->handle_track_unpublished(identity, sid);
  }
}

// The stored flag is for rooms that join later; those already attached learn of the change from
// the event.
void SimServer::set_remote_muted(const std::string& room_name, const std::string& identity,
                                 const std::string& sid, bool muted) {
  if (auto* remote = find_remote(m_rooms[room_name], identity)) {
    for (auto& publication : remote->publications) {
      if (publication.sid == sid) {
        publication.muted = muted;
      }
    }
  }
  for (const auto& room : attached(room_name)) {
    room->handle_remote_mute(identity, sid, muted);
  }
}

// Speakers are not stored, so a room that joins later does not learn who was speaking.
void SimServer::set_speakers(const std::string& room_name,
                             const std::vector<std::string>& identities) {
  for (const auto& room : attached(room_name)) {
    room->handle_speakers(identities);
  }
}

// Sends just the event; members, publications and routes stay as they were.
void SimServer::reconnect(const std::string& room_name, ReconnectMode mode) {
  for (const auto& room : attached(room_name)) {
    room->handle_reconnect(mode);
  }
}

// Drops all members but keeps the scripted participants and the log, so rooms can join the same
// name again.
void SimServer::disconnect_all(const std::string& room_name, const ClientError& error) {
  // Collected before the members are cleared, or there would be nobody left to notify. Clearing
  // them before the handlers run means that a handler which calls leave finds no member and sends
  // no departure events to peers.
  const auto rooms = attached(room_name);
  if (const auto it = m_rooms.find(room_name); it != m_rooms.end()) {
    auto& state = it->second;
    state.members.clear();
    // Removes the echo copies directly instead of through drop_echo, so neither unpublish events
    // nor log entries are made for them.
    for (const auto& [local, echo_sid] : state.echoes) {
      for (auto& remote : state.remotes) {
        // The init capture gives the structured binding a name of its own, as some compilers do
        // not let a lambda capture a binding directly.
        std::erase_if(remote.publications,
                      [&echo_sid = echo_sid](const auto& p) { return p.sid == echo_sid; });
      }
    }
    state.echoes.clear();
    rebuild_routes(room_name, state);
  }
  for (const auto& room : rooms) {
    room->handle_server_disconnect(error);
  }
}

void SimServer::push_video_frames(const std::string& room_name, const std::string& identity,
                                  const std::string& sid, int count) {
  for (int i = 0; i < count; ++i) {
    push_video_frame(room_name, identity, sid, make_synthetic_frame(64, 36, i));
  }
}

// Goes straight to the attached rooms without consulting m_routes or checking that the sid was
// published. It reads the unlocked room state, so unlike route_video_frame it is not for capturer
// threads.
void SimServer::push_video_frame(const std::string& room_name, const std::string& identity,
                                 const std::string& sid, const VideoFramePtr& frame) {
  for (const auto& room : attached(room_name)) {
    room->handle_video_frame(identity, sid, frame);
  }
}

// Returns a copy, empty for an unknown room. Entries outlive the members that caused them and last
// until reset.
std::vector<std::string> SimServer::signalling_log(const std::string& room_name) const {
  const auto it = m_rooms.find(room_name);
  return it == m_rooms.end() ? std::vector<std::string>{} : it->second.log;
}

// Being const, it cannot prune expired members as others() does, so it skips them while counting.
std::size_t SimServer::attached_count(const std::string& room_name) const {
  const auto it = m_rooms.find(room_name);
  if (it == m_rooms.end()) {
    return 0;
  }
  return static_cast<std::size_t>(std::ranges::count_if(
      it->second.members, [](const auto& member) { return !member.room.expired(); }));
}

// Replaces a fault already armed for the same operation; the counts do not add up.
void SimServer::fail_next(Operation operation, ClientError error, int times) {
  m_faults[operation] = {std::move(error), times};
}

// Rooms are not told. One that still believes it is connected gets invalidState from its next
// publish, because its membership is gone. The lock covers the route table alone.
void SimServer::reset() {
  m_rooms.clear();
  m_faults.clear();
  std::lock_guard lock(m_routes_mutex);
  m_routes.clear();
}

}  // namespace lumo::call_core::media::sim
