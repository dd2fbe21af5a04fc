// The send errors the composer reacts to: a merged room, a room another owner must hand over, and
// the time limit of one send.
import { isRecord } from '../messageContent';

export const SEND_MESSAGE_TIMEOUT = 'SEND_MESSAGE_TIMEOUT';
export const ROOM_MERGED = 'ROOM_MERGED';

/** Raised when the room must be taken over before the user may send in it. */
export class TakeoverConfirmationRequiredError extends Error {
  readonly kind: 'robot' | 'agent';
  readonly roomId: string;

  constructor(roomId: string, kind: 'robot' | 'agent') {
    super('TAKEOVER_CONFIRMATION_REQUIRED');
    this.name = 'TakeoverConfirmationRequiredError';
    this.roomId = roomId;
    this.kind = kind;
  }
}

const fieldOf = (error: unknown, key: string): string =>
  isRecord(error) || error instanceof Error
    ? String((error as unknown as Record<string, unknown>)[key] ?? '')
    : '';

export function isRoomMergedError(error: unknown): boolean {
  return ['message', 'code', 'name'].some(
    (key) => fieldOf(error, key).toUpperCase() === ROOM_MERGED,
  );
}

/** The room a merged room's error names as its target, if it names one. */
export function mergeTargetOf(error: unknown): string | undefined {
  for (const key of ['targetRoomId', 'mergeTargetRoomId', 'roomId']) {
    const value = fieldOf(error, key).trim();
    if (value) return value;
  }
  return undefined;
}

export function isTakeoverConfirmationError(error: unknown): boolean {
  return (
    fieldOf(error, 'name') === 'TakeoverConfirmationRequiredError' ||
    fieldOf(error, 'message') === 'TAKEOVER_CONFIRMATION_REQUIRED'
  );
}

export const errorMessageOf = (error: unknown, fallback: string): string =>
  error instanceof Error && error.message ? error.message : fallback;
