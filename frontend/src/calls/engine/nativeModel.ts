// How the shell's call events, still frames and audio device list change what the page knows of
// a native call.
import type { NativeCallAudioDevices, NativeCallEvent, NativeCallVideoFrame } from '@/shell';
import type {
  CallEngineState,
  CallEngineKind,
  CallParticipant,
  CallVideoTrack,
  CallVideoTrackHandle,
} from './callEngineTypes';
import { identitiesMatch, memberIdPart, trackKey } from './identity';
import {
  dropVideosOf,
  flagOfSource,
  LEFT_PATCH,
  replaceVideo,
  videoSourceOf,
  type ParticipantPatch,
} from './participants';

/**
 * The native call as the engine tracks it while applying a drained batch: participants by
 * identity (in arrival order), the cached videos, the source of each track key and the hidden
 * keys. Changed in place; the engine publishes the lists once per batch.
 */
export interface NativeMediaModel {
  participants: Map<string, CallParticipant>;
  videoTracks: CallVideoTrack[];
  /** The source of each native video track by track key. */
  sidSources: Map<string, 'camera' | 'screen_share'>;
  /** Native video tracks that are muted or gone: their frames are dropped. */
  hiddenKeys: Set<string>;
  /**
   * The participant entries made while applying this batch, by identity: nobody has seen them
   * yet, so a later event of the batch changes them in place instead of copying them again.
   */
  drafts: Map<string, CallParticipant>;
}

export function emptyNativeModel(): NativeMediaModel {
  return {
    participants: new Map(),
    videoTracks: [],
    sidSources: new Map(),
    hiddenKeys: new Set(),
    drafts: new Map(),
  };
}

/** The participant's entry as it stands: this batch's draft, else the published one. */
function entryOf(model: NativeMediaModel, identity: string): CallParticipant | undefined {
  return model.drafts.get(identity) ?? model.participants.get(identity);
}

/** The participant's entry of this batch, copied from the published one on first change. */
function draftOf(model: NativeMediaModel, identity: string): CallParticipant {
  const drafted = model.drafts.get(identity);
  if (drafted) return drafted;
  const known = model.participants.get(identity);
  const draft: CallParticipant = known ? { ...known } : { identity, state: 'joined' };
  model.drafts.set(identity, draft);
  model.participants.set(identity, draft);
  return draft;
}

function upsert(model: NativeMediaModel, identity: string, patch: ParticipantPatch): void {
  Object.assign(draftOf(model, identity), patch);
}

/** The handle of a video the shell draws: nothing to attach in the page. */
export const nativeTrackHandle: CallVideoTrackHandle = {
  attach: (element) => element ?? document.createElement('video'),
  detach: (element) => (element ? [element] : []),
};

type TrackEventType = 'trackMuted' | 'trackUnmuted' | 'trackSubscribed' | 'trackUnsubscribed';

function isTrackEvent(type: NativeCallEvent['type']): type is TrackEventType {
  return (
    type === 'trackMuted' ||
    type === 'trackUnmuted' ||
    type === 'trackSubscribed' ||
    type === 'trackUnsubscribed'
  );
}

function cachedOf(model: NativeMediaModel, identity: string, source: 'camera' | 'screen_share') {
  return model.videoTracks.filter((t) => t.participantIdentity === identity && t.source === source);
}

/** The source of an unsubscription the shell could not name. */
function attributeUnknown(
  model: NativeMediaModel,
  identity: string,
  sid: string | null,
): 'camera' | 'screen_share' | 'unknown' {
  const shares = cachedOf(model, identity, 'screen_share');
  const cameras = cachedOf(model, identity, 'camera');
  const bySid = (tracks: CallVideoTrack[]) =>
    sid !== null && tracks.some((t) => t.id.endsWith(`:${sid}`));
  const mapped = sid !== null ? model.sidSources.get(trackKey(identity, sid)) : undefined;
  if (
    mapped === 'screen_share' ||
    bySid(shares) ||
    (sid === null && shares.length > 0 && cameras.length === 0)
  ) {
    return 'screen_share';
  }
  if (
    mapped === 'camera' ||
    bySid(cameras) ||
    (sid === null && cameras.length > 0 && shares.length === 0)
  ) {
    return 'camera';
  }
  return 'unknown';
}

function applyTrackEvent(
  model: NativeMediaModel,
  event: NativeCallEvent & { type: TrackEventType },
  identity: string,
  kind: CallEngineKind,
): void {
  const { type } = event;
  const subscribedMuted = type === 'trackSubscribed' && event.isMuted === true;
  const enabled = type === 'trackUnmuted' || (type === 'trackSubscribed' && !subscribedMuted);
  const disabled = type === 'trackMuted' || type === 'trackUnsubscribed';
  const sid = event.trackSid?.trim() || null;
  const isVideo = event.trackKind === 'video';
  // only video keys are kept (and any key an unsubscription names is forgotten)
  const key =
    sid !== null && (isVideo || type === 'trackUnsubscribed') ? trackKey(identity, sid) : null;

  if (isVideo && key !== null) {
    if (enabled) model.hiddenKeys.delete(key);
    if (disabled || subscribedMuted) model.hiddenKeys.add(key);
  }

  let source = event.source ?? 'unknown';
  if (type === 'trackUnsubscribed' && source === 'unknown') {
    source = attributeUnknown(model, identity, sid);
  }

  const entry = entryOf(model, identity);
  if (!entry) {
    upsert(model, identity, {
      state: 'joined',
      ...(event.participantName ? { displayName: event.participantName } : {}),
    });
  }
  const flag = flagOfSource(source);
  if (flag && entry?.[flag] !== enabled) draftOf(model, identity)[flag] = enabled;

  const appears = type === 'trackSubscribed' || type === 'trackUnmuted';
  const cachesVideo =
    source === 'screen_share' || (source === 'camera' && kind === 'native-windows');
  if (appears && isVideo && cachesVideo) {
    model.videoTracks = replaceVideo(model.videoTracks, {
      id: `${identity}:${sid ?? source}`,
      participantIdentity: identity,
      ...(event.participantName ? { participantName: event.participantName } : {}),
      source: videoSourceOf(source),
      track: nativeTrackHandle,
    });
  }
  if (appears && isVideo && key !== null && (source === 'camera' || source === 'screen_share')) {
    model.sidSources.set(key, source);
  }
  if (disabled && (source === 'camera' || source === 'screen_share')) {
    if (model.videoTracks.some((t) => t.participantIdentity === identity && t.source === source)) {
      model.videoTracks = dropVideosOf(model.videoTracks, identity, source);
    }
  }
  if (type === 'trackUnsubscribed' && key !== null) model.sidSources.delete(key);
}

/**
 * Applies one participant or track event. Connection events ("reconnecting", "reconnected",
 * "disconnected") belong to the engine and leave the model as it is.
 */
export function applyNativeEvent(
  model: NativeMediaModel,
  event: NativeCallEvent,
  kind: CallEngineKind,
): void {
  const identity = event.participantIdentity?.trim() ?? '';
  if (!identity) return;
  if (event.type === 'participantConnected') {
    upsert(model, identity, {
      state: 'joined',
      ...(event.participantName ? { displayName: event.participantName } : {}),
    });
  } else if (event.type === 'participantDisconnected') {
    const prefix = `${memberIdPart(identity) ?? identity}:`;
    for (const key of [...model.sidSources.keys()]) {
      if (key.startsWith(prefix)) {
        model.sidSources.delete(key);
        model.hiddenKeys.add(key);
      }
    }
    upsert(model, identity, LEFT_PATCH);
    model.videoTracks = dropVideosOf(model.videoTracks, identity);
  } else if (event.type === 'speakingChanged') {
    const speaking = event.isSpeaking === true;
    if (entryOf(model, identity)?.isSpeaking !== speaking) {
      draftOf(model, identity).isSpeaking = speaking;
    }
  } else if (isTrackEvent(event.type)) {
    applyTrackEvent(model, event as NativeCallEvent & { type: TrackEventType }, identity, kind);
  }
}

/** Puts the still frames of visible tracks on their videos (or new ones). */
export function applyNativeFrames(
  model: NativeMediaModel,
  frames: readonly NativeCallVideoFrame[],
): void {
  if (frames.length === 0) return;
  const tracks = [...model.videoTracks];
  for (const frame of frames) {
    if (model.hiddenKeys.has(trackKey(frame.participantIdentity, frame.trackSid))) continue;
    const still = {
      nativeFrameDataUrl: frame.dataUrl,
      nativeFrameWidth: frame.width,
      nativeFrameHeight: frame.height,
    };
    const index = tracks.findIndex(
      (t) =>
        identitiesMatch(t.participantIdentity, frame.participantIdentity) &&
        t.id.endsWith(`:${frame.trackSid}`),
    );
    if (index >= 0) {
      tracks[index] = { ...tracks[index]!, ...still };
    } else {
      tracks.push({
        id: `${frame.participantIdentity}:${frame.trackSid}`,
        participantIdentity: frame.participantIdentity,
        source: videoSourceOf(frame.source),
        track: nativeTrackHandle,
        ...still,
      });
    }
  }
  model.videoTracks = tracks;
}

/** The shell's audio devices, inputs then outputs, with the ones it has selected. */
export function audioDevicesOf(
  devices: NativeCallAudioDevices,
): Pick<CallEngineState, 'audioDevices' | 'selectedAudioDeviceIds'> {
  const selected: CallEngineState['selectedAudioDeviceIds'] = {};
  if (devices.selectedInputDeviceId) selected.audioinput = devices.selectedInputDeviceId;
  if (devices.selectedOutputDeviceId) selected.audiooutput = devices.selectedOutputDeviceId;
  return {
    audioDevices: [
      ...devices.inputDevices.map((d) => ({
        kind: 'audioinput' as const,
        deviceId: d.id,
        label: d.label,
      })),
      ...devices.outputDevices.map((d) => ({
        kind: 'audiooutput' as const,
        deviceId: d.id,
        label: d.label,
      })),
    ],
    selectedAudioDeviceIds: selected,
  };
}
