// The page's own media room (livekit-client, loaded with the first call joined in the page):
// creating it, and how its events change the call state.
import {
  Room,
  RoomEvent,
  Track,
  type LocalParticipant,
  type LocalTrackPublication,
  type Participant,
  type RemoteParticipant,
  type RemoteTrack,
  type RemoteTrackPublication,
  type RoomOptions,
  type TrackPublication,
} from 'livekit-client';
import { createLogger } from '@/lib/logger';
import type { CallParticipant, CallVideoTrack } from './callEngineTypes';
import { identitiesMatch } from './identity';
import {
  dropVideosOf,
  flagOfSource,
  LEFT_PATCH,
  replaceVideo,
  upsertParticipant,
} from './participants';

const log = createLogger('[LiveKitMeeting]');

export function createWebRoom(options: RoomOptions): Room {
  return new Room(options);
}

/** Ends the local screen-share tracks once sharing is switched off. */
export function stopScreenShareTracks(local: LocalParticipant): void {
  for (const name of [Track.Source.ScreenShare, Track.Source.ScreenShareAudio]) {
    local.getTrackPublication(name)?.track?.stop();
  }
}

/** The parts of the engine state the room's events change. */
export interface WebRoomView {
  participants: CallParticipant[];
  remoteVideoTracks: CallVideoTrack[];
  remoteAudioElements: HTMLAudioElement[];
}

export interface WebRoomSink {
  read(): WebRoomView;
  write(patch: Partial<WebRoomView>): void;
  localIdentity(): string | null;
  reconnecting(): void;
  reconnected(): void;
  disconnected(reason: number | null): void;
}

export function sourceName(source: Track.Source | string | undefined): string {
  if (source === Track.Source.Microphone) return 'microphone';
  if (source === Track.Source.Camera) return 'camera';
  if (source === Track.Source.ScreenShare) return 'screen_share';
  return 'unknown';
}

/** A remote participant as it stands: joined, flags from its publications. */
export function participantFromRoom(participant: RemoteParticipant): CallParticipant {
  const entry: CallParticipant = { identity: participant.identity, state: 'joined' };
  if (participant.name) entry.displayName = participant.name;
  for (const publication of participant.trackPublications.values()) {
    const flag = flagOfSource(sourceName(publication.source));
    if (flag) entry[flag] = !publication.isMuted;
  }
  return entry;
}

function videoOf(
  track: RemoteTrack,
  publication: RemoteTrackPublication,
  participant: RemoteParticipant,
): CallVideoTrack {
  const source = sourceName(publication.source);
  const sid = track.sid ?? publication.trackSid;
  return {
    id: `${participant.identity}:${sid || source}`,
    participantIdentity: participant.identity,
    ...(participant.name ? { participantName: participant.name } : {}),
    source: source === 'camera' || source === 'screen_share' ? source : 'unknown',
    track: {
      attach: (element) => (element ? track.attach(element) : track.attach()),
      detach: (element) => (element ? [track.detach(element)] : track.detach()),
    },
  };
}

/** Subscribes the engine to the room's events; returns the function that detaches them all. */
export function attachWebRoomHandlers(room: Room, sink: WebRoomSink): () => void {
  const joined = (participant: Participant, patch: Partial<CallParticipant> = {}) => {
    sink.write({
      participants: upsertParticipant(sink.read().participants, participant.identity, {
        state: 'joined',
        ...(participant.name ? { displayName: participant.name } : {}),
        ...patch,
      }),
    });
  };
  const setFlag = (participant: Participant, publication: TrackPublication, value: boolean) => {
    const flag = flagOfSource(sourceName(publication.source));
    if (!flag) return;
    sink.write({
      participants: upsertParticipant(sink.read().participants, participant.identity, {
        [flag]: value,
      }),
    });
  };

  const handlers: Array<[RoomEvent, (...args: never[]) => void]> = [
    [RoomEvent.ParticipantConnected, (participant: RemoteParticipant) => joined(participant)],
    [
      RoomEvent.ParticipantDisconnected,
      (participant: RemoteParticipant) => {
        const view = sink.read();
        sink.write({
          participants: upsertParticipant(view.participants, participant.identity, LEFT_PATCH),
          remoteVideoTracks: dropVideosOf(view.remoteVideoTracks, participant.identity),
        });
      },
    ],
    [
      RoomEvent.TrackSubscribed,
      (track: RemoteTrack, publication: RemoteTrackPublication, participant: RemoteParticipant) => {
        const flag = flagOfSource(sourceName(publication.source));
        joined(participant, flag ? { [flag]: true } : {});
        if (track.kind === Track.Kind.Video) {
          const video = videoOf(track, publication, participant);
          sink.write({ remoteVideoTracks: replaceVideo(sink.read().remoteVideoTracks, video) });
          log.info('remote video track cached', { id: video.id, source: video.source });
          return;
        }
        if (track.kind !== Track.Kind.Audio) return;
        const element = track.attach();
        if (!(element instanceof HTMLAudioElement)) {
          log.warn('remote audio track attach returned non-audio element');
          return;
        }
        element.autoplay = true;
        element.dataset.livekitRemoteAudio = 'true';
        document.body.appendChild(element);
        sink.write({ remoteAudioElements: [...sink.read().remoteAudioElements, element] });
      },
    ],
    [
      RoomEvent.TrackUnsubscribed,
      (
        track: RemoteTrack,
        publication: RemoteTrackPublication,
        participant?: RemoteParticipant,
      ) => {
        const removed = new Set(track.detach());
        for (const element of removed) element.remove();
        const view = sink.read();
        const patch: Partial<WebRoomView> = {
          remoteAudioElements: view.remoteAudioElements.filter((element) => !removed.has(element)),
        };
        const source = sourceName(publication.source);
        if (track.kind === Track.Kind.Video && (source === 'camera' || source === 'screen_share')) {
          if (source === 'screen_share' && participant) {
            patch.remoteVideoTracks = dropVideosOf(
              view.remoteVideoTracks,
              participant.identity,
              'screen_share',
            );
          } else if (participant) {
            const id = `${participant.identity}:${track.sid ?? publication.trackSid ?? source}`;
            patch.remoteVideoTracks = view.remoteVideoTracks.filter((t) => t.id !== id);
          } else {
            patch.remoteVideoTracks = [];
          }
        }
        sink.write(patch);
        if (participant) setFlag(participant, publication, false);
      },
    ],
    [
      RoomEvent.TrackMuted,
      (publication: TrackPublication, participant: Participant) => {
        if (sourceName(publication.source) === 'screen_share') {
          sink.write({
            remoteVideoTracks: dropVideosOf(
              sink.read().remoteVideoTracks,
              participant.identity,
              'screen_share',
            ),
          });
        }
        setFlag(participant, publication, false);
      },
    ],
    [
      RoomEvent.TrackUnmuted,
      (publication: TrackPublication, participant: Participant) =>
        setFlag(participant, publication, true),
    ],
    [
      RoomEvent.ActiveSpeakersChanged,
      (speakers: Participant[]) => {
        const speaking = new Set(speakers.map((s) => s.identity));
        sink.write({
          participants: sink.read().participants.map((p) => ({
            ...p,
            isSpeaking: p.state !== 'left' && speaking.has(p.identity),
          })),
        });
      },
    ],
    [
      RoomEvent.LocalTrackUnpublished,
      (publication: LocalTrackPublication, participant: Participant) => {
        const flag = flagOfSource(sourceName(publication.source));
        if (!flag) return;
        const local = sink.localIdentity();
        const eventIdentity = participant?.identity ?? null;
        const matches = (identity: string) =>
          identitiesMatch(identity, local) || identitiesMatch(identity, eventIdentity);
        sink.write({
          participants: sink
            .read()
            .participants.map((p) =>
              p.state !== 'left' && matches(p.identity) ? { ...p, [flag]: false } : p,
            ),
        });
      },
    ],
    [RoomEvent.Reconnecting, () => sink.reconnecting()],
    [RoomEvent.Reconnected, () => sink.reconnected()],
    [
      RoomEvent.Disconnected,
      (reason?: number) => sink.disconnected(typeof reason === 'number' ? reason : null),
    ],
  ];
  for (const [event, handler] of handlers) room.on(event, handler as never);
  return () => {
    for (const [event, handler] of handlers) room.off(event, handler as never);
  };
}
