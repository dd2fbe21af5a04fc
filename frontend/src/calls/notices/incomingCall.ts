// Calls offered to the user anywhere in the client: a "CallCreate" message or a call-created
// notice, unless the user's own account started it.
import type { Push } from '@/realtime/pushCatalogue';
import { MESSAGE_NAME } from '@/realtime/socketEnvelope';
import type { IncomingCallNotice } from '../callTypes';
import {
  CALLER_NAME_KEYS,
  compact,
  finite,
  firstText,
  INITIATOR_ID_KEYS,
  isRecord,
  recordOf,
  text,
  type Raw,
} from './noticeFields';

/** The pushes that may offer a call: a message Create or a call-created notice. */
export const INCOMING_CALL_PUSHES = ['messageCreate', 'callCreate'] as const;

export type IncomingCallPush = Push<(typeof INCOMING_CALL_PUSHES)[number]>;

const OWN_ID_KEYS = [...INITIATOR_ID_KEYS, 'senderId', 'from'] as const;
// the caller's name from the message's sender, the other names from its content
const NAME_KEYS = CALLER_NAME_KEYS.filter((key) => key !== 'creatorName');

const firstOf = (records: readonly (Raw | undefined)[], key: string): string | undefined => {
  for (const record of records) {
    const value = text(record?.[key]);
    if (value !== undefined) return value;
  }
  return undefined;
};

const firstNumber = (records: readonly (Raw | undefined)[], key: string): number | undefined => {
  for (const record of records) {
    const value = finite(record?.[key]);
    if (value !== undefined) return value;
  }
  return undefined;
};

function fromMessage(
  content: Raw,
  tenantId: string | undefined,
): { notice: IncomingCallNotice; origin: Raw } | null {
  const message = isRecord(content.message) ? content.message : content;
  const level1 = recordOf(message.content);
  const level2 = recordOf(level1?.content);
  const event =
    firstOf([level1], 'event') ??
    firstOf([level2], 'event') ??
    firstOf([level2], 'status') ??
    firstOf([level1], 'status');
  if (event !== 'CallCreate') return null;
  const callSessionId = firstOf([level2, level1], 'callSessionId');
  const roomId = firstOf([message, level2, level1], 'roomId');
  if (!callSessionId || !roomId) return null;
  const names = Object.fromEntries(NAME_KEYS.map((key) => [key, firstOf([level2, level1], key)]));
  const notice: IncomingCallNotice = {
    callSessionId,
    roomId,
    tenantId: text(tenantId) ?? firstOf([message, content], 'tenantId'),
    roomType: firstOf([level2, level1, message], 'roomType'),
    participantCount: firstNumber([level2, level1, message], 'participantCount'),
    creatorName: text(message.senderName),
    ...names,
  };
  return { notice: compact(notice), origin: message };
}

function fromNotice(
  content: Raw,
  tenantId: string | undefined,
): { notice: IncomingCallNotice; origin: Raw } | null {
  const callSessionId = text(content.callSessionId);
  const roomId = text(content.roomId);
  if (!callSessionId || !roomId) return null;
  const notice: IncomingCallNotice = {
    callSessionId,
    roomId,
    tenantId: text(tenantId) ?? text(content.tenantId),
    roomType: text(content.roomType),
    participantCount: finite(content.participantCount),
    creatorName: text(content.creatorName),
    ...Object.fromEntries(NAME_KEYS.map((key) => [key, text(content[key])])),
    callerId: text(content.callerId),
    calleeId: text(content.calleeId),
  };
  return { notice: compact(notice), origin: content };
}

/** The call a push offers the user, or null; `currentUserIds` are the user's own ids. */
export function detectIncomingCall(
  push: IncomingCallPush,
  currentUserIds: readonly string[],
): IncomingCallNotice | null {
  const { envelope } = push;
  let found: { notice: IncomingCallNotice; origin: Raw } | null = null;
  // a message Create offers a call only as a message to the account, not as a notice
  if (push.key === 'messageCreate' && envelope.name === MESSAGE_NAME) {
    found = fromMessage(push.content, envelope.tenantId);
  } else if (push.key === 'callCreate') {
    found = fromNotice(push.content, envelope.tenantId);
  }
  if (!found) return null;
  const starter = firstText(found.origin, OWN_ID_KEYS);
  if (starter !== undefined && currentUserIds.includes(starter.trim())) return null;
  return found.notice;
}
