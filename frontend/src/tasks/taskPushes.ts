// What a socket push means for the tasks: an owner transfer (as a room event message or as a
// room-member notice), a new message in a room, or any other push naming rooms or tasks, whose
// tasks are read again from the server. Replayed pushes mean nothing here.
import type { Push } from '@/realtime/pushCatalogue';
import type { PushSubscriptions, Unsubscribe } from '@/realtime/pushDispatcher';
import { MESSAGE_NAME } from '@/realtime/socketEnvelope';
import { readableText, rawContentText, businessTime } from './businessMapping';
import { previewOf } from './taskMessageMapping';

export type TaskPush =
  | { kind: 'ownerTransfer'; roomId: string; memberId: string; previousOwnerId?: string }
  | {
      kind: 'message';
      roomId: string;
      rawContent: string;
      preview: string;
      sendTime: number;
      roomUnreadCount?: number;
      businessUnreadCount?: number;
    }
  | { kind: 'resync'; ids: string[] };

type Raw = Record<string, unknown>;

const isRecord = (value: unknown): value is Raw =>
  Boolean(value) && typeof value === 'object' && !Array.isArray(value);

function objectOf(value: unknown): Raw | null {
  if (isRecord(value)) return value;
  if (typeof value !== 'string' || !value.trim().startsWith('{')) return null;
  try {
    const parsed = JSON.parse(value) as unknown;
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

const text = (value: unknown) => (typeof value === 'string' && value.trim() ? value : undefined);
const count = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : undefined;

function transferOf(content: Raw | null): TaskPush | null {
  const roomId = text(content?.roomId);
  const memberId = text(content?.memberId);
  if (!roomId || !memberId) return null;
  return { kind: 'ownerTransfer', roomId, memberId, previousOwnerId: text(content?.ownerId) };
}

const NAMED_FIELDS = new Set(['id', 'taskId', 'taskRoomId', 'roomId', 'businessId', 'mainRoomId']);

/** Every text under one of the naming fields, anywhere in the content. */
export function namedIds(value: unknown, found = new Set<string>(), depth = 0): Set<string> {
  if (depth > 8) return found;
  if (Array.isArray(value)) {
    for (const item of value) namedIds(item, found, depth + 1);
  } else if (isRecord(value)) {
    for (const [key, inner] of Object.entries(value)) {
      if (NAMED_FIELDS.has(key) && typeof inner === 'string' && inner) found.add(inner);
      else if (typeof inner === 'object') namedIds(inner, found, depth + 1);
    }
  }
  return found;
}

function messagePush(push: Push<'messageCreate'>): TaskPush | null {
  const content = push.content;
  const message = objectOf(content.message) ?? content;
  const inner = objectOf(message.content);
  if (push.envelope.name === MESSAGE_NAME && String(message.type ?? '').toLowerCase() === 'event') {
    const eventName = inner?.eventName ?? inner?.event;
    if (eventName === 'RoomOwnerTransfer') return transferOf(inner);
  }
  const roomId = text(message.roomId);
  if (!roomId) return null;
  const unread = objectOf(content.unread);
  const type = String(message.type ?? 'text').toLowerCase();
  const body = readableText(message.content);
  return {
    kind: 'message',
    roomId,
    rawContent: rawContentText(message.content) ?? '',
    preview: previewOf(type, body, inner ?? undefined),
    sendTime: businessTime(message.sendTime) ?? Date.now(),
    roomUnreadCount: count(unread?.roomUnreadCount),
    businessUnreadCount: count(unread?.businessUnreadCount) ?? count(message.unread),
  };
}

/** Hands the live pushes that mean something for the tasks to `onPush`; answers the unsubscribing. */
export function subscribeTaskPushes(
  pushes: PushSubscriptions,
  onPush: (push: TaskPush) => void,
): Unsubscribe {
  const deliver = (push: TaskPush | null) => {
    if (push) onPush(push);
  };
  const stops = [
    pushes.on('roomOwnerTransfer', (push) => {
      if (!push.envelope.isOff) deliver(transferOf(push.content));
    }),
    pushes.on('messageCreate', (push) => {
      if (!push.envelope.isOff) deliver(messagePush(push));
    }),
    // every other push: the tasks it names anywhere are read again
    pushes.onEvery((envelope, keys) => {
      if (envelope.isOff || keys.has('roomOwnerTransfer') || keys.has('messageCreate')) return;
      const ids = [...namedIds(objectOf(envelope.content))];
      if (ids.length > 0) onPush({ kind: 'resync', ids });
    }),
  ];
  return () => stops.forEach((stop) => stop());
}
