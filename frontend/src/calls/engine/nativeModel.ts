// How the shell's call events and still frames change what the page knows of a native call.
import type { NativeCallEvent, NativeCallVideoFrame } from '@/shell';
import type {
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
  upsertParticipant,
  videoSourceOf,
} from './participants';

export interface NativeMediaModel {
  participants: CallParticipant[];
  videoTracks: CallVideoTrack[];
  /** The source of each native video track by track key. */
  sidSources: Map<string, 'camera' | 'screen_share'>;
  /** Native video tracks that are muted or gone: their frames are dropped. */
  hiddenKeys: Set<string>;
}

export function emptyNativeModel(): NativeMediaModel {
  return { participants: [], videoTracks: [], sidSources: new Map(), hiddenKeys: new Set() };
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
): NativeMediaModel {
  const { type } = event;
  const subscribedMuted = type === 'trackSubscribed' && event.isMuted === true;
  const enabled = type === 'trackUnmuted' || (type === 'trackSubscribed' && !subscribedMuted);
  const disabled = type === 'trackMuted' || type === 'trackUnsubscribed';
  const sid = event.trackSid?.trim() || null;
  const key = sid !== null ? trackKey(identity, sid) : null;
  const isVideo = event.trackKind === 'video';
  const hiddenKeys = new Set(model.hiddenKeys);
  const sidSources = new Map(model.sidSources);

  if (isVideo && key !== null) {
    if (enabled) hiddenKeys.delete(key);
    if (disabled || subscribedMuted) hiddenKeys.add(key);
  }

  let source = event.source ?? 'unknown';
  if (type === 'trackUnsubscribed' && source === 'unknown')
    source = attributeUnknown(model, identity, sid);

  let participants = model.participants;
  if (!participants.some((p) => p.identity === identity)) {
    participants = upsertParticipant(participants, identity, {
      state: 'joined',
      ...(event.participantName ? { displayName: event.participantName } : {}),
    });
  }
  const flag = flagOfSource(source);
  if (flag) participants = upsertParticipant(participants, identity, { [flag]: enabled });

  let videoTracks = model.videoTracks;
  const appears = type === 'trackSubscribed' || type === 'trackUnmuted';
  const cachesVideo =
    source === 'screen_share' || (source === 'camera' && kind === 'native-windows');
  if (appears && isVideo && cachesVideo) {
    videoTracks = replaceVideo(videoTracks, {
      id: `${identity}:${sid ?? source}`,
      participantIdentity: identity,
      ...(event.participantName ? { participantName: event.participantName } : {}),
      source: videoSourceOf(source),
      track: nativeTrackHandle,
    });
  }
  if (appears && isVideo && key !== null && (source === 'camera' || source === 'screen_share')) {
    sidSources.set(key, source);
  }
  if (disabled && (source === 'camera' || source === 'screen_share')) {
    videoTracks = dropVideosOf(videoTracks, identity, source);
  }
  if (type === 'trackUnsubscribed' && key !== null) sidSources.delete(key);

  return { participants, videoTracks, sidSources, hiddenKeys };
}

/**
 * Applies one participant or track event. Connection events ("reconnecting", "reconnected",
 * "disconnected") belong to the engine and leave the model as it is.
 */
export function applyNativeEvent(
  model: NativeMediaModel,
  event: NativeCallEvent,
  kind: CallEngineKind,
): NativeMediaModel {
  const identity = event.participantIdentity?.trim() ?? '';
  if (!identity) return model;
  if (event.type === 'participantConnected') {
    return {
      ...model,
      participants: upsertParticipant(model.participants, identity, {
        state: 'joined',
        ...(event.participantName ? { displayName: event.participantName } : {}),
      }),
    };
  }
  if (event.type === 'participantDisconnected') {
    const prefix = `${memberIdPart(identity) ?? identity}:`;
    const sidSources = new Map(model.sidSources);
    const hiddenKeys = new Set(model.hiddenKeys);
    for (const key of model.sidSources.keys()) {
      if (key.startsWith(prefix)) {
        sidSources.delete(key);
        hiddenKeys.add(key);
      }
    }
    return {
      participants: upsertParticipant(model.participants, identity, LEFT_PATCH),
      videoTracks: dropVideosOf(model.videoTracks, identity),
      sidSources,
      hiddenKeys,
    };
  }
  if (event.type === 'speakingChanged') {
    return {
      ...model,
      participants: upsertParticipant(model.participants, identity, {
        isSpeaking: event.isSpeaking === true,
      }),
    };
  }
  if (isTrackEvent(event.type)) {
    return applyTrackEvent(
      model,
      event as NativeCallEvent & { type: TrackEventType },
      identity,
      kind,
    );
  }
  return model;
}

/** Puts the still frames of visible tracks on their videos (or new ones). */
export function applyNativeFrames(
  model: NativeMediaModel,
  frames: readonly NativeCallVideoFrame[],
): CallVideoTrack[] {
  let tracks = model.videoTracks;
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
      tracks = [...tracks];
      tracks[index] = { ...tracks[index]!, ...still };
    } else {
      tracks = [
        ...tracks,
        {
          id: `${frame.participantIdentity}:${frame.trackSid}`,
          participantIdentity: frame.participantIdentity,
          source: videoSourceOf(frame.source),
          track: nativeTrackHandle,
          ...still,
        },
      ];
    }
  }
  return tracks;
}
