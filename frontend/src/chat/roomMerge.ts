// The rules that combine room snapshots: merging a new copy into the store's copy without losing
// local state, splitting rooms both the in-service and the processed lists returned, and the
// store's time order.
import {
  ACTIVE_SESSIONS,
  STOPPED_SESSIONS,
  isServiceRoom,
  type ChatRoom,
  type RoomMember,
} from './chatTypes';
import { isRecord, parseObject } from './messageContent';

const PLACEHOLDERS = new Set([
  '未知消息',
  '系統消息',
  '系统消息',
  'System message',
  '[系統消息]',
  '[系统消息]',
  '[System message]',
]);

function placeholderValue(value: unknown, depth: number): boolean {
  if (depth > 5) return false;
  if (typeof value === 'string') {
    if (PLACEHOLDERS.has(value.trim())) return true;
    const nested = parseObject(value);
    return nested ? placeholderObject(nested, depth + 1) : false;
  }
  return isRecord(value) ? placeholderObject(value, depth + 1) : false;
}

function placeholderObject(record: Record<string, unknown>, depth: number): boolean {
  return ['content', 'text', 'msg', 'title'].some((key) => placeholderValue(record[key], depth));
}

/** A preview that only says "a system message" and should not replace a real one. */
export function isPlaceholderPreview(preview: string | undefined): boolean {
  return preview !== undefined && placeholderValue(preview, 0);
}

export function hydrationOf(room: ChatRoom): ChatRoom['hydrationStatus'] | undefined {
  if ((room.name && room.name.trim()) || room.avatar || room.customerId || room.contactId)
    return 'hydrated';
  return undefined;
}

const sequenced = (members: readonly RoomMember[]) =>
  members.filter(
    (m) =>
      m.lastReadSequence !== undefined ||
      m.lastReceivedSequence !== undefined ||
      m.firstSequence !== undefined,
  ).length;

function mergeMembers(existing?: RoomMember[], incoming?: RoomMember[]): RoomMember[] | undefined {
  if (!incoming || incoming.length === 0) return existing ?? incoming;
  if (!existing || existing.length === 0) return incoming;
  const kept = sequenced(existing);
  const offered = sequenced(incoming);
  if (kept > offered || (existing.length > incoming.length && kept >= offered)) return existing;
  return incoming;
}

const SERVICE_FIELDS = [
  'sessionStatus',
  'sessionId',
  'agentId',
  'agentName',
  'serviceStartedAt',
  'serviceRoomCheckData',
] as const;

function fillFrom(target: ChatRoom, source: ChatRoom, keys: readonly (keyof ChatRoom)[]): void {
  for (const key of keys) {
    if (target[key] === undefined || target[key] === null)
      (target as unknown as Record<string, unknown>)[key] = source[key];
  }
}

function keepService(target: ChatRoom, source: ChatRoom): void {
  for (const key of SERVICE_FIELDS)
    (target as unknown as Record<string, unknown>)[key] = source[key];
}

function mergeCheckData(existing: ChatRoom, incoming: ChatRoom): ChatRoom['serviceRoomCheckData'] {
  const a = existing.serviceRoomCheckData;
  const b = incoming.serviceRoomCheckData;
  if (!a || !b) return b ?? a;
  const merged = {
    ...a,
    ...Object.fromEntries(Object.entries(b).filter(([, v]) => v !== undefined)),
  };
  const last = b.lastSession;
  if (last && !(last.channel || last.appointChannel))
    merged.lastSession = { ...a.lastSession, ...last };
  return merged;
}

const timeOf = (text: string | undefined): number => {
  const parsed = Date.parse(text ?? '');
  return Number.isNaN(parsed) ? 0 : parsed;
};

/**
 * Whether `copy` shows an older last message than `held`: both times known, the copy's earlier.
 * A copy without a time says nothing about its age.
 */
export function hasOlderLastMessage(copy: ChatRoom, held: ChatRoom): boolean {
  const copyTime = timeOf(copy.time);
  return copyTime > 0 && copyTime < timeOf(held.time);
}

export interface MergeOptions {
  /** The room is open in a chat window: its read state stays the store's. */
  open?: boolean;
  /** Keep an active agent session against an older or unrelated incoming state (the default). */
  preserveService?: boolean;
}

/** The incoming snapshot merged into the existing copy. */
export function mergeRoom(
  existing: ChatRoom | undefined,
  incoming: ChatRoom,
  options: MergeOptions = {},
): ChatRoom {
  if (!existing)
    return { ...incoming, hydrationStatus: hydrationOf(incoming) ?? incoming.hydrationStatus };
  const merged: ChatRoom = withDefined(existing, incoming);
  merged.hydrationStatus = hydrationOf(incoming) ?? existing.hydrationStatus;
  if (isPlaceholderPreview(incoming.lastMessage) && !isPlaceholderPreview(existing.lastMessage)) {
    merged.lastMessage = existing.lastMessage;
    merged.time = existing.time;
    merged.updateTime = existing.updateTime;
    merged.messageSource = existing.messageSource;
  } else if (hasOlderLastMessage(incoming, existing)) {
    // a copy read before the store's last message arrived: that message and the unread it
    // brought stay; the room's change time is the later of the two
    merged.lastMessage = existing.lastMessage;
    merged.time = existing.time;
    merged.messageSource = existing.messageSource;
    merged.unreadCount = existing.unreadCount;
    merged.isRead = existing.isRead;
    if (timeOf(existing.updateTime) > timeOf(incoming.updateTime))
      merged.updateTime = existing.updateTime;
  }
  merged.isFavorite = incoming.isFavorite ?? existing.isFavorite;
  merged.isVip = incoming.isVip ?? existing.isVip;
  for (const key of ['isPinned', 'hasDraft', 'draftText', 'draftUpdatedAt', 'hasFailed'] as const) {
    (merged as unknown as Record<string, unknown>)[key] = existing[key] ?? incoming[key];
  }
  merged.members = mergeMembers(existing.members, incoming.members);
  merged.call = incoming.call === undefined ? existing.call : incoming.call;
  if (options.open) {
    merged.unreadCount = existing.unreadCount;
    merged.isRead = existing.isRead;
    merged.lastReadMessageId = existing.lastReadMessageId;
  }
  if (options.preserveService !== false && existing.sessionStatus === 'AgentActive') {
    const next = incoming.sessionStatus;
    if (next === 'AgentActive') {
      fillFrom(merged, existing, SERVICE_FIELDS);
    } else if (next && STOPPED_SESSIONS.has(next)) {
      const differentSessions = Boolean(
        existing.sessionId && incoming.sessionId && existing.sessionId !== incoming.sessionId,
      );
      const a = existing.serviceStartedAt;
      const b = incoming.serviceStartedAt;
      const bothKnown = typeof a === 'number' && typeof b === 'number';
      if (differentSessions && (!bothKnown || a !== b) && (!bothKnown || a > b))
        keepService(merged, existing);
      else if (!differentSessions)
        fillFrom(merged, existing, ['agentId', 'agentName', 'serviceStartedAt']);
    } else {
      keepService(merged, existing);
    }
  }
  if (isServiceRoom(merged)) merged.serviceRoomCheckData = mergeCheckData(existing, incoming);
  merged.handover = existing.handover ?? incoming.handover;
  return merged;
}

/** A copy of `base` with every field `over` defines (not undefined) taken from `over`. */
function withDefined(base: ChatRoom, over: ChatRoom): ChatRoom {
  const merged: Record<string, unknown> = { ...base };
  for (const key of Object.keys(over)) {
    const value = (over as unknown as Record<string, unknown>)[key];
    if (value !== undefined) merged[key] = value;
  }
  return merged as unknown as ChatRoom;
}

export interface SplitResult {
  active: ChatRoom[];
  done: ChatRoom[];
  /** In-service rooms that the processed list took over. */
  movedToDone: number;
}

/** Rooms both lists returned: the in-service copy stays unless the processed one supersedes it. */
export function splitProcessingAndDone(active: ChatRoom[], done: ChatRoom[]): SplitResult {
  const doneById = new Map(done.map((room) => [room.id, room]));
  const keptActive: ChatRoom[] = [];
  const droppedFromDone = new Set<string>();
  let movedToDone = 0;
  for (const room of active) {
    const other = doneById.get(room.id);
    if (!other) {
      keptActive.push(room);
      continue;
    }
    const otherStopped = Boolean(other.sessionStatus && STOPPED_SESSIONS.has(other.sessionStatus));
    const stillActive = Boolean(room.sessionStatus && ACTIVE_SESSIONS.has(room.sessionStatus));
    const laterSession =
      Boolean(room.sessionId && other.sessionId && room.sessionId !== other.sessionId) &&
      (other.serviceStartedAt ?? 0) > (room.serviceStartedAt ?? 0);
    const sameSessionStopped = otherStopped && room.sessionId === other.sessionId;
    if ((otherStopped && !stillActive) || laterSession || sameSessionStopped) {
      movedToDone += 1;
    } else {
      keptActive.push(room);
      droppedFromDone.add(room.id);
    }
  }
  return {
    active: keptActive,
    done: done.filter((room) => !droppedFromDone.has(room.id)),
    movedToDone,
  };
}

export const roomTimeOf = (room: ChatRoom): number => timeOf(room.updateTime ?? room.time);

export const byNewest = (a: ChatRoom, b: ChatRoom) => roomTimeOf(b) - roomTimeOf(a);
