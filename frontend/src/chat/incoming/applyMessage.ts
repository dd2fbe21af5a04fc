// Filing an incoming message: which room it belongs to, and what it changes on that room in the
// lists (unread, read boundary, preview, service and call state).
import { createLogger } from '@/lib/logger';
import { previewOf } from '../local/roomStatements';
import { ownIds } from '../chatScope';
import { replaceRoom } from '../roomList/roomUpdates';
import { useRoomListStore } from '../stores/roomListStore';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { nonBlank } from '../messageContent';
import { isOwnSender, replacesPreview, roomPatchOfEvent } from './eventPatch';

const log = createLogger('ChatStore');

const taskIdOf = (room: ChatRoom) =>
  room.taskInfo ? (nonBlank(room.taskInfo.id) ?? nonBlank(room.taskInfo.taskId)) : undefined;

const lists = (room: ChatRoom, roomId: string) =>
  room.id === roomId ||
  room.businessId === roomId ||
  room.parentRoomId === roomId ||
  taskIdOf(room) === roomId;

/** The room a message is filed under: open rooms first, then the known ones. */
export function resolveRoomId(
  message: ChatMessage,
  open: readonly string[],
  known: Readonly<Record<string, ChatRoom>>,
): string {
  if (open.includes(message.roomId)) return message.roomId;
  for (const id of open) {
    const room = known[id];
    if (room && lists(room, message.roomId)) return id;
  }
  if (known[message.roomId]) return message.roomId;
  for (const room of Object.values(known)) if (lists(room, message.roomId)) return room.id;
  return message.roomId;
}

const timeText = (ms: number) => new Date(ms).toISOString();

/** The room after the message: unread and read state, preview, service and call state. */
export function roomAfterMessage(room: ChatRoom, message: ChatMessage): ChatRoom {
  const next: ChatRoom = { ...room };
  if (isOwnSender(message)) {
    next.unreadCount = 0;
    next.isRead = true;
    next.lastReadMessageId = message.id;
  } else {
    next.unreadCount =
      typeof message.roomUnreadCount === 'number'
        ? Math.max(0, Math.floor(message.roomUnreadCount))
        : (room.unreadCount ?? 0) + 1;
    next.isRead = next.unreadCount === 0;
  }
  const own = ownIds();
  if (replacesPreview(message, room, own)) {
    next.lastMessage = previewOf(message);
    next.time = timeText(message.createdAt);
    next.updateTime = timeText(message.createdAt);
    next.messageSource = message.sender as ChatRoom['messageSource'];
  }
  return { ...next, ...roomPatchOfEvent(message, own) };
}

/** Applies the message to the room lists; unknown rooms are left alone. */
export function applyToLists(message: ChatMessage, roomId: string): void {
  const room = useRoomListStore.getState().roomSnapshotsById[roomId];
  if (!room) {
    log.info('[ChatListCounts][message-skip-unknown-room]', { roomId, messageId: message.id });
    return;
  }
  const next = roomAfterMessage(room, message);
  replaceRoom(next);
  log.info('[ChatListCounts][message-apply]', {
    roomId,
    messageId: message.id,
    unread: next.unreadCount,
    sessionStatus: next.sessionStatus,
  });
}

/** Only the service and call state of an event, for a room whose window adds the message. */
export function applyEventPatch(message: ChatMessage, roomId: string): void {
  const room = useRoomListStore.getState().roomSnapshotsById[roomId];
  const patch = roomPatchOfEvent(message, ownIds());
  if (room && patch) replaceRoom({ ...room, ...patch });
}

/** The room needs a silent refresh: unknown, not loaded, unnamed or without avatar and customer. */
export function needsRefresh(room: ChatRoom | undefined, roomId: string): boolean {
  if (!room) return true;
  if (room.hydrationStatus === 'loading' || room.hydrationStatus === 'failed') return true;
  const name = room.name?.trim() ?? '';
  if (!name || name === '未知客戶' || name === roomId) return true;
  return !room.avatar && !room.customerId;
}
