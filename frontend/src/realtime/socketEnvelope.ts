// What the platform pushes as "message" (and what offline replay rebuilds): the envelope every
// listener receives, its parsing, and the answer to the server's acknowledgement request.

export const MESSAGE_NAME = 'Lumo.Message';
export const NOTICE_NAME = 'Lumo.Notice';

/** The answer to a live envelope's acknowledgement request. */
export interface SocketAck {
  name: string;
  ack: true;
  action: 'received';
}

export type SocketAckCallback = (answer: SocketAck) => void;

export interface SocketEnvelope {
  name: string;
  code: string;
  event: string;
  sequence?: number;
  tenantId?: string;
  /** The payload's "content" as it came (object or text). */
  content: unknown;
  /** The server's acknowledgement function, live envelopes only. */
  callback?: SocketAckCallback;
  /** True for envelopes rebuilt by offline replay. */
  isOff?: boolean;
  /** The stored item's createTime, replayed envelopes only. */
  eventTime?: number;
}

export function ackRecord(envelope: Pick<SocketEnvelope, 'name'>): SocketAck {
  return { name: envelope.name, ack: true, action: 'received' };
}

/** Answers the server's acknowledgement request; the library sends at most one answer. */
export function acknowledgeEnvelope(envelope: SocketEnvelope): void {
  envelope.callback?.(ackRecord(envelope));
}

export type EnvelopeParse =
  | { ok: true; envelope: SocketEnvelope }
  | { ok: false; reason: 'unparsable-text' | 'not-an-object' | 'missing-field' };

const nonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

function asRecord(payload: unknown): Record<string, unknown> | null | 'unparsable' {
  let value = payload;
  if (typeof value === 'string') {
    const text = value.trim();
    if (!text.startsWith('{')) return null;
    try {
      value = JSON.parse(text) as unknown;
    } catch {
      return 'unparsable';
    }
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  return value as Record<string, unknown>;
}

/** Builds the envelope of a live "message" payload. */
export function parseSocketEnvelope(payload: unknown, callback?: SocketAckCallback): EnvelopeParse {
  const record = asRecord(payload);
  if (record === 'unparsable') return { ok: false, reason: 'unparsable-text' };
  if (!record) return { ok: false, reason: 'not-an-object' };
  const { name, code, event } = record;
  if (!nonEmptyText(name) || !nonEmptyText(code) || !nonEmptyText(event)) {
    return { ok: false, reason: 'missing-field' };
  }
  const envelope: SocketEnvelope = { name, code, event, content: record.content };
  if (typeof record.sequence === 'number') envelope.sequence = record.sequence;
  if (typeof record.tenantId === 'string') envelope.tenantId = record.tenantId;
  if (callback) envelope.callback = callback;
  return { ok: true, envelope };
}

/** The type and size of a payload, for a log line that must not carry its content. */
export function describePayload(payload: unknown): { type: string; size: number } {
  if (typeof payload === 'string') return { type: 'string', size: payload.length };
  if (payload === null) return { type: 'null', size: 0 };
  if (Array.isArray(payload)) return { type: 'array', size: payload.length };
  if (typeof payload === 'object') {
    let size = 0;
    try {
      size = JSON.stringify(payload)?.length ?? 0;
    } catch {
      size = 0;
    }
    return { type: 'object', size };
  }
  return { type: typeof payload, size: 0 };
}
