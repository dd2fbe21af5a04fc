// List helpers shared by both engines: one participant entry per identity, videos by id.
import type { CallParticipant, CallVideoSource, CallVideoTrack } from './callEngineTypes';

export type ParticipantPatch = Partial<Omit<CallParticipant, 'identity'>>;

export function upsertParticipant(
  list: readonly CallParticipant[],
  identity: string,
  patch: ParticipantPatch,
): CallParticipant[] {
  const index = list.findIndex((p) => p.identity === identity);
  if (index < 0) return [...list, { identity, state: 'joined', ...patch }];
  const next = [...list];
  next[index] = { ...list[index]!, ...patch };
  return next;
}

/** The local participant as a call begins: joined, sharing nothing yet. */
export function localParticipantEntry(
  identity: string,
  displayName: string | undefined,
  microphoneEnabled: boolean,
  cameraEnabled: boolean,
): CallParticipant {
  return {
    identity,
    ...(displayName ? { displayName } : {}),
    state: 'joined',
    microphoneEnabled,
    cameraEnabled,
    screenShareEnabled: false,
  };
}

export const LEFT_PATCH: ParticipantPatch = {
  state: 'left',
  microphoneEnabled: false,
  cameraEnabled: false,
  screenShareEnabled: false,
  isSpeaking: false,
};

export type MediaFlag = 'microphoneEnabled' | 'cameraEnabled' | 'screenShareEnabled';

export function flagOfSource(source: string | null | undefined): MediaFlag | null {
  if (source === 'microphone') return 'microphoneEnabled';
  if (source === 'camera') return 'cameraEnabled';
  if (source === 'screen_share') return 'screenShareEnabled';
  return null;
}

export function replaceVideo(
  list: readonly CallVideoTrack[],
  track: CallVideoTrack,
): CallVideoTrack[] {
  const index = list.findIndex((t) => t.id === track.id);
  if (index < 0) return [...list, track];
  const next = [...list];
  next[index] = track;
  return next;
}

/** Drops a participant's videos, all of them or those of one source. */
export function dropVideosOf(
  list: readonly CallVideoTrack[],
  identity: string,
  source?: CallVideoSource,
): CallVideoTrack[] {
  return list.filter(
    (t) => !(t.participantIdentity === identity && (source === undefined || t.source === source)),
  );
}

export function videoSourceOf(source: string | null | undefined): CallVideoSource {
  return source === 'camera' || source === 'screen_share' ? source : 'unknown';
}
