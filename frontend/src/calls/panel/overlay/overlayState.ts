// The state the call-share windows show, as sent to them and as kept in local storage.
import { createLogger } from '@/lib/logger';

const log = createLogger('[CallMeetingPanel]');

export const OVERLAY_STATE_STORAGE_KEY = 'lumo:call-share-overlay-state';
export const CONTROLS_LABEL = 'call-share-controls';
export const MEMBERS_LABEL = 'call-share-members';

export interface CallOverlayParticipant {
  identity: string;
  state: 'joined';
  displayName: string;
  avatarUrl: string | null;
  microphoneEnabled: boolean | null;
  isSpeaking: boolean;
  cameraEnabled: boolean;
  cameraFrameDataUrl?: string | null;
  isLocal: boolean;
  screenShareEnabled: boolean;
}

export interface CallOverlayState {
  microphoneEnabled: boolean;
  cameraEnabled: boolean;
  elapsedSeconds: number;
  startedAtMs?: number;
  nativeCameraRenderingEnabled: boolean;
  participants: CallOverlayParticipant[];
}

export type CallOverlayAction = 'toggle-microphone' | 'toggle-camera' | 'stop-share' | 'disconnect';
export const OVERLAY_ACTIONS: readonly CallOverlayAction[] = [
  'toggle-microphone',
  'toggle-camera',
  'stop-share',
  'disconnect',
];

export const EMPTY_OVERLAY_STATE: CallOverlayState = {
  microphoneEnabled: true,
  cameraEnabled: false,
  elapsedSeconds: 0,
  nativeCameraRenderingEnabled: false,
  participants: [],
};

/** The state without camera frames: for the controls window and for storage. */
export function withoutCameraFrames(state: CallOverlayState): CallOverlayState {
  return {
    ...state,
    participants: state.participants.map(({ cameraFrameDataUrl: _frame, ...rest }) => rest),
  };
}

/** Whether `a` and `b` hold the same values under the same keys, the `skipped` ones aside. */
function sameFieldsBut(a: object, b: object, skipped: readonly string[]): boolean {
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  let keys = 0;
  for (const key in left) {
    if (skipped.includes(key)) continue;
    if (!(key in right) || !Object.is(left[key], right[key])) return false;
    keys += 1;
  }
  for (const key in right) if (!skipped.includes(key)) keys -= 1;
  return keys === 0;
}

function sameStates(
  a: CallOverlayState,
  b: CallOverlayState,
  skipped: readonly string[],
  skippedOfParticipants: readonly string[],
): boolean {
  if (!sameFieldsBut(a, b, ['participants', ...skipped])) return false;
  if (a.participants.length !== b.participants.length) return false;
  return a.participants.every((p, i) =>
    sameFieldsBut(p, b.participants[i]!, skippedOfParticipants),
  );
}

/**
 * Whether the two states are the same once their camera frames are removed: the controls window
 * and the stored copy then need nothing new.
 */
export function sameWithoutCameraFrames(a: CallOverlayState, b: CallOverlayState): boolean {
  return sameStates(a, b, [], ['cameraFrameDataUrl']);
}

/** Whether the two states show the same, frames included, the elapsed seconds aside. */
export function sameButElapsedTime(a: CallOverlayState, b: CallOverlayState): boolean {
  return sameStates(a, b, ['elapsedSeconds'], []);
}

function isOverlayState(value: unknown): value is CallOverlayState {
  if (!value || typeof value !== 'object') return false;
  const state = value as Record<string, unknown>;
  return (
    typeof state.microphoneEnabled === 'boolean' &&
    typeof state.cameraEnabled === 'boolean' &&
    typeof state.elapsedSeconds === 'number' &&
    Array.isArray(state.participants)
  );
}

/** The state a window starts from: the stored one when it is readable, else the empty state. */
export function readStoredOverlayState(): CallOverlayState {
  let text: string | null = null;
  try {
    text = localStorage.getItem(OVERLAY_STATE_STORAGE_KEY);
  } catch {
    return EMPTY_OVERLAY_STATE;
  }
  if (text === null) return EMPTY_OVERLAY_STATE;
  try {
    const parsed: unknown = JSON.parse(text);
    if (isOverlayState(parsed)) {
      return {
        ...EMPTY_OVERLAY_STATE,
        ...parsed,
        nativeCameraRenderingEnabled: parsed.nativeCameraRenderingEnabled === true,
      };
    }
  } catch {
    // falls through to the one log line below
  }
  log.warn('stored call-share state is unreadable; starting from the empty state');
  return EMPTY_OVERLAY_STATE;
}

/** A new state, keeping a participant's last frame while the camera stays on without a new one. */
export function mergeOverlayState(
  previous: CallOverlayState,
  next: CallOverlayState,
): CallOverlayState {
  const frames = new Map(previous.participants.map((p) => [p.identity, p.cameraFrameDataUrl]));
  return {
    ...next,
    participants: next.participants.map((participant) =>
      participant.cameraEnabled &&
      !participant.cameraFrameDataUrl &&
      frames.get(participant.identity)
        ? { ...participant, cameraFrameDataUrl: frames.get(participant.identity) ?? null }
        : participant,
    ),
  };
}

export function parseOverlayAction(payload: unknown): CallOverlayAction | null {
  const action =
    payload && typeof payload === 'object' ? (payload as { action?: unknown }).action : undefined;
  return OVERLAY_ACTIONS.find((known) => known === action) ?? null;
}
