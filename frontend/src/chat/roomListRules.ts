// What the messages screen shows: the rooms of each tab, the in-service scope and the role that
// decides it, the display orders, the tab marks, avatar colours, badges and time labels.
import {
  ACTIVE_SESSIONS,
  PERSONAL_ROOM_TYPES,
  STOPPED_SESSIONS,
  SYSTEM_ROOM_TYPES,
  isBasicRoom,
  isGroupRoom,
  isServiceRoom,
  type ChatRoom,
  type RoomScope,
} from './chatTypes';
import type { ProcessingScope, ScopeSnapshot } from './stores/roomListStore';
import { roomTimeOf } from './roomMerge';

export type RoomTab = 'robot' | 'processing' | 'done' | 'lineGroup';
export const ROOM_TABS: readonly RoomTab[] = ['robot', 'processing', 'done', 'lineGroup'];
export type TenantRole = 'owner' | 'secretary';

export interface ListContext extends RoomScope {
  role: TenantRole;
  scope: ProcessingScope;
  snapshot: ScopeSnapshot | null;
  /** The tenant's own team and system room ids, when it names them. */
  teamRoomId?: string | null;
  systemRoomId?: string | null;
  /** The ids the user goes by (employee id, account id). */
  ownIds: ReadonlySet<string>;
}

export interface RoleFacts {
  bossOwnerId?: string | null;
  employeeId?: string | null;
  tenantAccountId?: string | null;
  accountId?: string | null;
}

export function tenantRoleOf(facts: RoleFacts): TenantRole {
  if (facts.bossOwnerId && facts.employeeId)
    return facts.bossOwnerId === facts.employeeId ? 'owner' : 'secretary';
  return facts.tenantAccountId && facts.tenantAccountId === facts.accountId ? 'owner' : 'secretary';
}

function inScope(room: ChatRoom, scope: RoomScope): boolean {
  if (room.tenantId && scope.tenantId && room.tenantId !== scope.tenantId) return false;
  return !(
    room.serviceNumberId &&
    scope.serviceNumberId &&
    room.serviceNumberId !== scope.serviceNumberId
  );
}

function basicShown(room: ChatRoom, ctx: ListContext): boolean {
  if (!isBasicRoom(room)) return false;
  if (room.roomType === 'SERVICE_MEMBER' && ctx.teamRoomId) return room.id === ctx.teamRoomId;
  if (SYSTEM_ROOM_TYPES.has(room.roomType) && ctx.systemRoomId) return room.id === ctx.systemRoomId;
  return true;
}

export interface StoreLists {
  rooms: readonly ChatRoom[];
  robotRooms: readonly ChatRoom[];
  lineGroupRooms: readonly ChatRoom[];
}

/** The rooms of one tab, before ordering. */
export function tabRooms(tab: RoomTab, lists: StoreLists, ctx: ListContext): ChatRoom[] {
  const visible = (room: ChatRoom) =>
    inScope(room, ctx) && !(ctx.role === 'secretary' && room.hiddenToSecretary);
  if (tab === 'lineGroup') return lists.lineGroupRooms.filter(visible);
  if (tab === 'robot') {
    const byId = new Map<string, ChatRoom>();
    for (const room of lists.robotRooms) byId.set(room.id, room);
    for (const room of lists.rooms) {
      if (isServiceRoom(room) && room.sessionStatus === 'RobotActive') byId.set(room.id, room);
    }
    return [...byId.values()].filter(visible);
  }
  if (tab === 'done') {
    return lists.rooms.filter(
      (room) =>
        visible(room) &&
        isServiceRoom(room) &&
        Boolean(room.sessionStatus && STOPPED_SESSIONS.has(room.sessionStatus)),
    );
  }
  const snapshot = ctx.snapshot && ctx.snapshot.scope === ctx.scope ? ctx.snapshot : null;
  const basicOnly = ctx.role === 'secretary' && ctx.scope === 'mine' && !snapshot;
  const inSnapshot = snapshot ? new Set(snapshot.roomIds) : null;
  return lists.rooms.filter((room) => {
    if (!visible(room)) return false;
    if (basicShown(room, ctx)) return true;
    if (basicOnly || !isServiceRoom(room) || room.status === 'Delete') return false;
    if (!room.sessionStatus || !ACTIVE_SESSIONS.has(room.sessionStatus)) return false;
    return inSnapshot ? inSnapshot.has(room.id) : true;
  });
}

const hasDraft = (room: ChatRoom) =>
  Boolean(room.hasDraft && room.draftText && room.draftText.trim());
const unreadOrDraft = (room: ChatRoom) => ((room.unreadCount ?? 0) > 0 || hasDraft(room) ? 1 : 0);
const displayTime = (room: ChatRoom) =>
  hasDraft(room) && room.draftUpdatedAt ? room.draftUpdatedAt : roomTimeOf(room);

function priorityClass(room: ChatRoom, ctx: ListContext): number {
  if (room.roomType === 'SERVICE_MEMBER') return (room.unreadCount ?? 0) > 0 ? 3 : 1;
  if (PERSONAL_ROOM_TYPES.has(room.roomType) || SYSTEM_ROOM_TYPES.has(room.roomType)) return 2;
  if (room.sessionStatus === 'DistributeActive') return 3;
  if (room.sessionStatus === 'AgentActive')
    return room.agentId && ctx.ownIds.has(room.agentId) ? 2 : 1;
  if (room.status === 'new_case' || room.status === 'new_case_marked') return 3;
  if (room.status === 'my_chat_room') return 2;
  return 0;
}

function flagBits(room: ChatRoom): number {
  let bits = 0;
  if (room.isPinned) bits += 128;
  if (room.isFavorite) bits += 64;
  if (room.hasFailed) bits += 16;
  if (hasDraft(room)) bits += 8;
  return bits || 1;
}

function compareKeys(a: readonly number[], b: readonly number[]): number {
  for (let i = 0; i < a.length; i += 1) {
    if (a[i] !== b[i]) return b[i]! - a[i]!;
  }
  return 0;
}

/** The in-service order's key: priority class, unread or draft, flags, time; larger first. */
function processingKey(ctx: ListContext): (room: ChatRoom) => number[] {
  return (room) => [
    priorityClass(room, ctx),
    unreadOrDraft(room),
    flagBits(room),
    displayTime(room),
  ];
}

/** The other tabs' key: left groups last, then pinned and unread ranks, then newest first. */
function listKey(room: ChatRoom): number[] {
  const pending = unreadOrDraft(room) === 1;
  let rank = room.isPinned ? 1 : 0;
  if (pending) rank = room.isPinned ? 3 : 2;
  return [isGroupRoom(room) && room.status === 'Delete' ? 0 : 1, rank, displayTime(room)];
}

/** The in-service order: priority class, unread or draft, flags, time; larger first. */
export function processingComparator(ctx: ListContext): (a: ChatRoom, b: ChatRoom) => number {
  const key = processingKey(ctx);
  return (a, b) => compareKeys(key(a), key(b));
}

/** The other tabs: left groups last, then pinned and unread ranks, then newest first. */
export function listComparator(a: ChatRoom, b: ChatRoom): number {
  return compareKeys(listKey(a), listKey(b));
}

/**
 * The rooms in the order of their keys (larger first; equal keys keep their order). Each room's
 * key, with its parsed time, is read once rather than at every comparison.
 */
function sortedByKey(rooms: readonly ChatRoom[], keyOf: (room: ChatRoom) => number[]): ChatRoom[] {
  const keyed = rooms.map((room) => ({ room, key: keyOf(room) }));
  keyed.sort((a, b) => compareKeys(a.key, b.key));
  return keyed.map(({ room }) => room);
}

/** A tab's rooms (`tabRooms`) in the tab's display order. */
export function orderTabRooms(
  tab: RoomTab,
  rooms: readonly ChatRoom[],
  ctx: ListContext,
): ChatRoom[] {
  return sortedByKey(rooms, tab === 'processing' ? processingKey(ctx) : listKey);
}

export function orderedTabRooms(tab: RoomTab, lists: StoreLists, ctx: ListContext): ChatRoom[] {
  return orderTabRooms(tab, tabRooms(tab, lists, ctx), ctx);
}

/** Red dots: any shown room of the tab with unread messages (never on the robot tab). */
export function tabHasDot(tab: RoomTab, rooms: readonly ChatRoom[]): boolean {
  return tab !== 'robot' && rooms.some((room) => (room.unreadCount ?? 0) > 0);
}

export const AVATAR_COLORS = [
  '#4f46e5',
  '#2563eb',
  '#0ea5e9',
  '#10b981',
  '#16a34a',
  '#f59e0b',
  '#d97706',
  '#ef4444',
  '#dc2626',
  '#f472b6',
  '#8b5cf6',
  '#6366f1',
] as const;

export function avatarColorOf(id: string): string {
  let h = 0;
  for (let i = 0; i < id.length; i += 1) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return AVATAR_COLORS[Math.abs(h) % AVATAR_COLORS.length]!;
}

export const unreadBadgeText = (count: number) => (count > 99 ? '99+' : String(count));

export type TimeLabel =
  | { kind: 'today'; time: string }
  | { kind: 'yesterday'; time: string }
  | { kind: 'dayBefore'; time: string }
  | { kind: 'weekday'; day: number }
  | { kind: 'date'; text: string };

const two = (n: number) => String(n).padStart(2, '0');

/** The label of a room time: clock time today, then yesterday, the day before, weekdays, dates. */
export function timeLabelOf(value: string | undefined, now: Date): TimeLabel | null {
  if (!value) return null;
  const at = new Date(value);
  if (Number.isNaN(at.getTime())) return null;
  const startOf = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const days = Math.round((startOf(now) - startOf(at)) / 86400000);
  const time = `${two(at.getHours())}:${two(at.getMinutes())}`;
  if (days <= 0) return { kind: 'today', time };
  if (days === 1) return { kind: 'yesterday', time };
  if (days === 2) return { kind: 'dayBefore', time };
  if (days <= 6) return { kind: 'weekday', day: at.getDay() };
  if (at.getFullYear() === now.getFullYear())
    return { kind: 'date', text: `${two(at.getMonth() + 1)}/${two(at.getDate())}` };
  return {
    kind: 'date',
    text: `${at.getFullYear()}/${two(at.getMonth() + 1)}/${two(at.getDate())}`,
  };
}

/** Whose service a status tag names: robot rooms, or another agent's active room. */
export type StatusTag = { kind: 'robot' } | { kind: 'servedBy'; name?: string } | null;

export function statusTagOf(room: ChatRoom, tab: RoomTab, ownIds: ReadonlySet<string>): StatusTag {
  if (!isServiceRoom(room)) return null;
  if (room.sessionStatus === 'RobotActive') return tab === 'robot' ? null : { kind: 'robot' };
  if (room.sessionStatus === 'AgentActive' && room.agentId && !ownIds.has(room.agentId)) {
    return { kind: 'servedBy', name: room.agentName };
  }
  return null;
}
