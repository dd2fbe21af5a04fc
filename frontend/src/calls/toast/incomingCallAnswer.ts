// Handing an answer from the incoming-call toast to the room's chat window: stored under the
// room until the window takes it, and announced to windows already open.
import { createLogger } from '@/lib/logger';
import type { IncomingCallAnswer } from '../callTypes';

export const INCOMING_CALL_ANSWER_EVENT = 'lumo:incoming-call-answer';

const log = createLogger('IncomingCallAnswer');
const pending = new Map<string, IncomingCallAnswer>();

const nonBlank = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '';

/** A detail names a room and a call. */
export function isIncomingCallAnswer(detail: unknown): detail is IncomingCallAnswer {
  if (typeof detail !== 'object' || detail === null) return false;
  const record = detail as Record<string, unknown>;
  return nonBlank(record.roomId) && nonBlank(record.callSessionId);
}

export function announceIncomingCallAnswer(answer: IncomingCallAnswer): void {
  if (!isIncomingCallAnswer(answer)) {
    log.warn('incoming call answer without room or call ignored');
    return;
  }
  pending.set(answer.roomId, answer);
  window.dispatchEvent(new CustomEvent(INCOMING_CALL_ANSWER_EVENT, { detail: answer }));
}

/** The stored answer of the room, removed; null when there is none. */
export function takePendingIncomingCallAnswer(roomId: string): IncomingCallAnswer | null {
  const answer = pending.get(roomId) ?? null;
  pending.delete(roomId);
  return answer;
}

export function resetIncomingCallAnswersForTests(): void {
  pending.clear();
}
