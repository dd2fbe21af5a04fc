// The session token each server answer was asked for with. A refusal that comes back after the
// user signed in again speaks of the earlier session, and must not end the new one.
import { sessionToken } from './sessionAccess';

const sentWith = new WeakMap<object, string | null>();

/** Records that `value` (an answer or a failure) came back for a request sent with `token`. */
export function markSentWith<T>(value: T, token: string | null): T {
  if (value !== null && typeof value === 'object') sentWith.set(value, token);
  return value;
}

/** Gives `to` the token recorded for `from`, if any. */
export function carrySentToken<T>(from: unknown, to: T): T {
  if (from !== null && typeof from === 'object' && sentWith.has(from)) markSentWith(to, sentWith.get(from) ?? null);
  return to;
}

/** True when `value` is known to answer a request sent under another session than the current one. */
export function answersEarlierSession(value: unknown): boolean {
  if (value === null || typeof value !== 'object' || !sentWith.has(value)) return false;
  return (sentWith.get(value) ?? null) !== sessionToken();
}
