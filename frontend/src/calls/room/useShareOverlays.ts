// The call-share windows while I share in a team call: kept in step with the call, closed when
// they stop being used; their buttons act on the call.
import { useEffect, useRef, useState } from 'react';
import { createLogger } from '@/lib/logger';
import type { CallVideoTrack } from '../engine/callEngineTypes';
import { isSamePerson } from '../notices/callIdentity';
import {
  closeCallShareOverlays,
  listenCallShareOverlayActions,
  openCallShareOverlays,
} from '../panel/overlay/callShareOverlays';
import {
  sameButElapsedTime,
  type CallOverlayAction,
  type CallOverlayState,
} from '../panel/overlay/overlayState';
import type { MergedCallParticipant } from './roomCallParticipants';

const log = createLogger('[ChatWindow]');

export interface ShareOverlaysInput {
  /** I share, no change runs, a team call, nobody else presents. */
  used: boolean;
  localIdentity: string;
  microphone: boolean;
  camera: boolean;
  startedAtMs: number | undefined;
  nativeCameraRendering: boolean;
  participants: readonly MergedCallParticipant[];
  videoTracks: readonly CallVideoTrack[];
  onAction(action: CallOverlayAction): void;
}

function overlayState(input: ShareOverlaysInput): CallOverlayState {
  const cameraFrameOf = (identity: string) =>
    input.videoTracks
      .filter(
        (track) =>
          track.source === 'camera' &&
          (track.participantIdentity === identity ||
            (track as { displayIdentity?: string }).displayIdentity === identity),
      )
      .at(-1)?.nativeFrameDataUrl ?? null;
  const startedAtMs = input.startedAtMs;
  return {
    microphoneEnabled: input.microphone,
    cameraEnabled: input.camera,
    elapsedSeconds:
      startedAtMs === undefined ? 0 : Math.max(0, Math.floor((Date.now() - startedAtMs) / 1000)),
    ...(startedAtMs === undefined ? {} : { startedAtMs }),
    nativeCameraRenderingEnabled: input.nativeCameraRendering,
    participants: input.participants
      .filter((participant) => participant.state === 'joined')
      .map((participant) => ({
        identity: participant.identity,
        state: 'joined' as const,
        displayName: participant.displayName?.trim() || participant.identity,
        avatarUrl: participant.avatarUrl ?? null,
        microphoneEnabled: participant.microphoneEnabled ?? null,
        isSpeaking: participant.isSpeaking === true,
        cameraEnabled: participant.cameraEnabled === true,
        cameraFrameDataUrl: cameraFrameOf(participant.identity),
        isLocal: isSamePerson(participant.identity, input.localIdentity),
        screenShareEnabled: participant.screenShareEnabled === true,
      })),
  };
}

/** Whether the call-share windows stand in for the call window. */
export function useShareOverlays(input: ShareOverlaysInput): boolean {
  const [detached, setDetached] = useState(false);
  const wasUsed = useRef(false);
  const onAction = useRef(input.onAction);
  onAction.current = input.onAction;
  const state = input.used ? overlayState(input) : null;
  // the windows are updated when what they show changes (they count the seconds themselves),
  // compared field by field: the camera frames make the state too large to write out each render
  const shown = useRef(state);
  if (state === null || shown.current === null || !sameButElapsedTime(shown.current, state)) {
    shown.current = state;
  }
  const shownState = shown.current;
  const latest = useRef(state);
  latest.current = state;

  useEffect(() => {
    const current = latest.current;
    if (shownState === null || current === null) {
      setDetached(false);
      if (wasUsed.current) void closeCallShareOverlays();
      wasUsed.current = false;
      return;
    }
    wasUsed.current = true;
    let live = true;
    openCallShareOverlays(current).then(
      (up) => {
        if (live) setDetached(up);
      },
      (error: unknown) => {
        log.warn('sync screen share overlay windows failed', { error: String(error) });
        if (live) setDetached(false);
      },
    );
    return () => {
      live = false;
    };
  }, [shownState]);

  // the windows go with the call
  useEffect(
    () => () => {
      if (wasUsed.current) void closeCallShareOverlays();
    },
    [],
  );

  useEffect(() => {
    try {
      return listenCallShareOverlayActions((action) => onAction.current(action));
    } catch (error) {
      log.warn('listen screen share overlay actions failed', { error: String(error) });
      return undefined;
    }
  }, []);

  return detached;
}
