// The code of a media disconnect, from the reason (or error) text the room reports.
import { CALL_DISCONNECT_REASON, type CallDisconnectReason } from '../callTypes';

const EXACT: Readonly<Record<string, CallDisconnectReason>> = {
  client_initiated: CALL_DISCONNECT_REASON.clientInitiated,
  duplicate_identity: CALL_DISCONNECT_REASON.duplicateIdentity,
  server_shutdown: CALL_DISCONNECT_REASON.serverShutdown,
  participant_removed: CALL_DISCONNECT_REASON.participantRemoved,
  room_deleted: CALL_DISCONNECT_REASON.roomDeleted,
};

const KNOWN_CODES: ReadonlySet<number> = new Set(Object.values(CALL_DISCONNECT_REASON));

// Tested in this order; numbers count only as whole words ("1500" is not "500").
const RULES: readonly [readonly string[], string, CallDisconnectReason][] = [
  [['duplicate'], '500', CALL_DISCONNECT_REASON.duplicateIdentity],
  [['participant_removed', 'removed'], '502', CALL_DISCONNECT_REASON.participantRemoved],
  [['server_shutdown', 'shutdown'], '501', CALL_DISCONNECT_REASON.serverShutdown],
  [['room_deleted', 'deleted'], '503', CALL_DISCONNECT_REASON.roomDeleted],
  [['client_initiated', 'cancelled', 'canceled'], '100', CALL_DISCONNECT_REASON.clientInitiated],
];

const hasNumber = (value: string, number: string) =>
  new RegExp(`(^|[^0-9])${number}([^0-9]|$)`).test(value);

function textOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (value instanceof Error) return value.message;
  return '';
}

/** The disconnect code of `reason`, else of `error`; null when neither names one. */
export function disconnectReasonCode(
  reason: unknown,
  error?: unknown,
): CallDisconnectReason | null {
  if (typeof reason === 'number')
    return KNOWN_CODES.has(reason) ? (reason as CallDisconnectReason) : null;
  const source = (textOf(reason).trim() || textOf(error).trim()).toLowerCase();
  if (!source) return null;
  const exact = EXACT[source];
  if (exact !== undefined) return exact;
  for (const [words, number, code] of RULES) {
    if (words.some((word) => source.includes(word)) || hasNumber(source, number)) return code;
  }
  return null;
}
