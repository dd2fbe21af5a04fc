// Which rooms a message can be forwarded to, by dialog tab.
import { PERSONAL_ROOM_TYPES, isGroupRoom, isServiceRoom, type ChatRoom } from '../chatTypes';

export type ForwardTab = 'chatroom' | 'lineGroup' | 'task';

export interface TargetScope {
  tenantId?: string | null;
  serviceNumberId?: string | null;
  isSecretary: boolean;
}

const DISSOLVED_PREVIEW = '群組已解散';

function inScope(room: ChatRoom, scope: TargetScope): boolean {
  if (scope.tenantId && room.tenantId && room.tenantId !== scope.tenantId) return false;
  if (
    scope.serviceNumberId &&
    room.serviceNumberId &&
    room.serviceNumberId !== scope.serviceNumberId
  )
    return false;
  return !(scope.isSecretary && room.hiddenToSecretary);
}

/** Service, team, person, system and group rooms; never robot or system-service rooms. */
export function isForwardableRoom(room: ChatRoom, scope: TargetScope): boolean {
  const kind =
    isServiceRoom(room) ||
    room.roomType === 'SERVICE_MEMBER' ||
    PERSONAL_ROOM_TYPES.has(room.roomType) ||
    room.roomType === 'SYSTEM' ||
    isGroupRoom(room);
  return kind && inScope(room, scope);
}

export function forwardTargetsOf(
  rooms: readonly ChatRoom[],
  tab: Exclude<ForwardTab, 'task'>,
  scope: TargetScope,
  keyword = '',
): ChatRoom[] {
  const needle = keyword.trim().toLowerCase();
  return rooms.filter((room) => {
    if (!isForwardableRoom(room, scope)) return false;
    const line = room.roomType === 'LINE_GROUP';
    if (tab === 'chatroom' && (line || room.roomType === 'BUSINESS')) return false;
    if (
      tab === 'lineGroup' &&
      (!line || room.status === 'Delete' || room.lastMessage === DISSOLVED_PREVIEW)
    )
      return false;
    return !needle || (room.name ?? '').toLowerCase().includes(needle);
  });
}

/** A task as the forward dialog lists it. */
export interface ForwardTask {
  id: string;
  taskName: string;
  taskRoomId: string;
  status: string;
  relatedChatRoomId?: string;
  customerRoomId?: string;
}

/**
 * The tasks a message can go to: not archived, and whose related room, when it is one of the
 * known rooms, is a room the message could be forwarded to; by name.
 */
export function forwardTaskTargetsOf<T extends ForwardTask>(
  tasks: readonly T[],
  rooms: readonly ChatRoom[],
  scope: TargetScope,
  keyword = '',
): T[] {
  const needle = keyword.trim().toLowerCase();
  const byId = new Map(rooms.map((room) => [room.id, room]));
  return tasks.filter((task) => {
    if (task.status === 'Delete') return false;
    const related = byId.get(task.relatedChatRoomId ?? task.customerRoomId ?? '');
    if (related && !isForwardableRoom(related, scope)) return false;
    return !needle || task.taskName.toLowerCase().includes(needle);
  });
}
