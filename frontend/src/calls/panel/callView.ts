// What the call window shows, derived from the call's participants and videos.
import { drawsNativeStages, type CallEngineKind } from '../engine/callEngineTypes';
import { identitiesMatch } from '../engine/identity';
import type { CallPanelParticipant, CallPanelVideoTrack } from './callPanelTypes';

export type CallLayout = 'local-share' | 'remote-share' | 'grid';

export interface CallViewInput {
  kind: CallEngineKind;
  localIdentity: string;
  localDisplayName?: string;
  participants: readonly CallPanelParticipant[];
  videoTracks: readonly CallPanelVideoTrack[];
  presenterIdentity?: string | null;
  microphoneEnabled: boolean;
  cameraEnabled: boolean;
  screenShareEnabled: boolean;
}

export interface CallView {
  /** Joined participants, in order. */
  participants: CallPanelParticipant[];
  localSharing: boolean;
  presentableVideo: CallPanelVideoTrack | null;
  presentingParticipant: CallPanelParticipant | null;
  remoteShareShown: boolean;
  layout: CallLayout;
  presenterName: string | null;
  /** The camera video of each joined participant by identity. */
  cameraOf: Map<string, CallPanelVideoTrack>;
  remoteCamera: { participant: CallPanelParticipant | null; track: CallPanelVideoTrack | null };
  remoteCameraShown: boolean;
  gridColumns: 1 | 2 | 3;
}

export const displayIdentityOf = (track: CallPanelVideoTrack) =>
  track.displayIdentity ?? track.participantIdentity;

function last<T>(list: readonly T[], test: (item: T) => boolean): T | null {
  for (let i = list.length - 1; i >= 0; i -= 1) if (test(list[i]!)) return list[i]!;
  return null;
}

export function deriveCallView(input: CallViewInput): CallView {
  const { kind, localIdentity } = input;
  const everyone: CallPanelParticipant[] =
    input.participants.length > 0
      ? [...input.participants]
      : [
          {
            identity: localIdentity,
            ...(input.localDisplayName ? { displayName: input.localDisplayName } : {}),
            state: 'joined',
            microphoneEnabled: input.microphoneEnabled,
            cameraEnabled: input.cameraEnabled,
            screenShareEnabled: input.screenShareEnabled,
          },
        ];
  const participants = everyone.filter((p) => p.state === 'joined');
  const participantOf = (track: CallPanelVideoTrack, list = everyone) =>
    list.find((p) => identitiesMatch(p.identity, displayIdentityOf(track))) ?? null;
  const local = participants.find((p) => p.identity === localIdentity);
  const localSharing = input.screenShareEnabled || local?.screenShareEnabled === true;

  const candidates = input.videoTracks.filter((track) => {
    const isShare = track.source === 'screen_share';
    if (drawsNativeStages(kind) && !isShare) return false;
    if (!isShare) return participantOf(track, participants) !== null;
    return participantOf(track)?.state !== 'left';
  });
  const chosen = input.presenterIdentity;
  let presentableVideo: CallPanelVideoTrack | null;
  if (typeof chosen === 'string') {
    presentableVideo =
      last(
        candidates,
        (t) => t.source === 'screen_share' && (t.id === chosen || t.participantIdentity === chosen),
      ) ??
      candidates.find((t) => t.source !== 'screen_share') ??
      null;
  } else {
    presentableVideo =
      last(candidates, (t) => t.source === 'screen_share') ?? candidates[0] ?? null;
  }

  let presentingParticipant: CallPanelParticipant | null;
  if (typeof chosen === 'string') {
    const track = input.videoTracks.find((t) => t.id === chosen);
    const identity = track ? displayIdentityOf(track) : chosen;
    presentingParticipant = participants.find((p) => p.identity === identity) ?? null;
  } else {
    presentingParticipant =
      participants.find((p) => p.identity !== localIdentity && p.screenShareEnabled === true) ??
      null;
  }

  const shareOrPresenter =
    presentableVideo?.source === 'screen_share' || presentingParticipant !== null;
  const remoteShareShown =
    chosen === undefined
      ? shareOrPresenter
      : chosen !== null && chosen !== localIdentity && shareOrPresenter;
  const layout: CallLayout =
    localSharing && !remoteShareShown ? 'local-share' : remoteShareShown ? 'remote-share' : 'grid';

  const named =
    presentingParticipant ?? (presentableVideo ? participantOf(presentableVideo) : null);
  const presenterName =
    [named?.displayName, presentableVideo?.participantName].find(
      (name) =>
        name !== undefined &&
        name.trim() !== '' &&
        name !== (named?.identity ?? presentableVideo?.participantIdentity),
    ) ?? null;

  const cameraOf = new Map<string, CallPanelVideoTrack>();
  for (const participant of participants) {
    const track = last(
      input.videoTracks,
      (t) => t.source === 'camera' && identitiesMatch(displayIdentityOf(t), participant.identity),
    );
    if (track) cameraOf.set(participant.identity, track);
  }
  const remoteCameraTrack = last(input.videoTracks, (t) => {
    if (t.source !== 'camera' || identitiesMatch(displayIdentityOf(t), localIdentity)) return false;
    const owner = participantOf(t);
    return owner === null || (owner.state !== 'left' && owner.cameraEnabled !== false);
  });
  const remoteCameraParticipant =
    (remoteCameraTrack ? participantOf(remoteCameraTrack) : null) ??
    last(participants, (p) => p.identity !== localIdentity && p.cameraEnabled === true);
  const remoteCameraShown =
    remoteCameraTrack !== null ||
    (drawsNativeStages(kind) && remoteCameraParticipant?.cameraEnabled === true);

  const count = participants.length;
  const gridColumns = layout === 'local-share' || count <= 1 ? 1 : count <= 4 ? 2 : 3;

  return {
    participants,
    localSharing,
    presentableVideo,
    presentingParticipant,
    remoteShareShown,
    layout,
    presenterName,
    cameraOf,
    remoteCamera: { participant: remoteCameraParticipant, track: remoteCameraTrack },
    remoteCameraShown,
    gridColumns,
  };
}

/** Two-digit minutes and seconds; minutes above 99 keep all their digits. */
export function formatCallTimer(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const minutes = Math.floor(whole / 60);
  return `${String(minutes).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

export const MEMBERS_HEADER_HEIGHT = 56;
export const MEMBER_TILE_HEIGHT = 136;
export const MEMBERS_MIN_HEIGHT = 192;
export const MEMBERS_WIDTH = 180;

export function membersHeight(count: number): number {
  return Math.max(MEMBERS_MIN_HEIGHT, MEMBERS_HEADER_HEIGHT + MEMBER_TILE_HEIGHT * count);
}
