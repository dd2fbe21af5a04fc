// Read state: the explicit read request per room (one at a time), the automatic read of messages
// arriving in the room the user is looking at, the first unread message, and the navigation
// unread the messages screen shows after a read.
import { createLogger } from '@/lib/logger';
import { refreshTenantUnread } from '@/tenant/tenantUnread';
import { chatRepository } from '../chatRepository';
import { currentServiceNumberId, currentTenantId } from '../chatScope';
import { activeRoomIdOf, openRoomIdsOf } from '../stores/windowStore';
import { loadedMessagesOf } from '../stores/roomMessagesStore';
import { updateRoom } from '../roomList/roomUpdates';
import { roomSnapshotOf } from '../stores/roomListStore';
import type { ChatMessage } from '../chatTypes';
import { isOwnSender } from './eventPatch';
import { trackIncoming } from './incomingWork';
import { mainWindowState } from './mainWindowState';

const log = createLogger('ChatStore');

/** How many message ids per room the duplicate check remembers. */
export const SEEN_IDS_PER_ROOM = 200;

export type AutoReadSkip =
  | 'duplicate-message'
  | 'outgoing-message'
  | 'inactive-room'
  | 'room-not-open'
  | 'room-snapshot-missing'
  | 'task-room'
  | 'main-window-visibility-pending'
  | 'main-window-hidden'
  | 'document-hidden'
  | 'already-read'
  | 'read-running';

const requests = new Map<string, Promise<void>>();
const boundaries = new Map<string, string>();
const counters = new Map<string, number>();
const pendingByRoom = new Map<string, ChatMessage>();
const seenByRoom = new Map<string, string[]>();
let waitingForWindowState: Array<{ message: ChatMessage; roomId: string }> = [];

/** Counts a message arriving for the room (a read that started before it leaves unread alone). */
export function countIncoming(roomId: string): void {
  counters.set(roomId, (counters.get(roomId) ?? 0) + 1);
}

const documentHidden = () =>
  typeof document !== 'undefined' && document.visibilityState === 'hidden';

function remembered(roomId: string, id: string): boolean {
  const seen = seenByRoom.get(roomId) ?? [];
  if (seen.includes(id)) return true;
  seen.push(id);
  if (seen.length > SEEN_IDS_PER_ROOM) seen.splice(0, seen.length - SEEN_IDS_PER_ROOM);
  seenByRoom.set(roomId, seen);
  return false;
}

const newer = (a: ChatMessage, b: ChatMessage): ChatMessage => {
  if (typeof a.sequence === 'number' && typeof b.sequence === 'number')
    return a.sequence >= b.sequence ? a : b;
  return a.createdAt >= b.createdAt ? a : b;
};

/**
 * Marks the room read when the user is looking at it. Answers why it did not, or null when a
 * read started. `recheck` is a deferred message coming back (no duplicate check).
 */
export function autoRead(
  message: ChatMessage,
  roomId: string,
  options: { recheck?: boolean } = {},
): AutoReadSkip | null {
  const own = isOwnSender(message);
  if (!own && !options.recheck && remembered(roomId, message.id)) return 'duplicate-message';
  const skip = skipReason(message, roomId, own);
  if (skip) {
    if (skip === 'main-window-visibility-pending') waitingForWindowState.push({ message, roomId });
    if (skip !== 'already-read') log.debug('auto read skipped', { roomId, reason: skip });
    return skip;
  }
  if (requests.has(roomId)) {
    const held = pendingByRoom.get(roomId);
    pendingByRoom.set(roomId, held ? newer(held, message) : message);
    return 'read-running';
  }
  boundaries.set(roomId, message.id);
  void trackIncoming(
    markRoomAsRead(roomId).catch(() => {
      if (boundaries.get(roomId) === message.id) boundaries.delete(roomId);
    }),
  );
  return null;
}

function skipReason(message: ChatMessage, roomId: string, own: boolean): AutoReadSkip | null {
  if (own) return 'outgoing-message';
  if (activeRoomIdOf() !== roomId) return 'inactive-room';
  if (!openRoomIdsOf().includes(roomId)) return 'room-not-open';
  const room = roomSnapshotOf(roomId);
  if (!room) return 'room-snapshot-missing';
  if (room.roomType === 'BUSINESS') return 'task-room';
  const windowState = mainWindowState();
  if (windowState === 'pending') return 'main-window-visibility-pending';
  if (windowState === 'hidden') return 'main-window-hidden';
  if (documentHidden()) return 'document-hidden';
  if (boundaries.get(roomId) === message.id) return 'already-read';
  return null;
}

/** Re-checks the messages queued while the main window's state was unknown. */
export function releaseWaitingAutoReads(): void {
  const waiting = waitingForWindowState;
  waitingForWindowState = [];
  for (const { message, roomId } of waiting) autoRead(message, roomId, { recheck: true });
}

/**
 * After a read, the platform's counts once more: the messages tab of the sidebar, and the
 * tenant's count, from which the account badge follows (the same source as a Create's).
 */
function publishMessagesUnread(): Promise<void> {
  const tenantId = currentTenantId();
  const serviceNumberId = currentServiceNumberId();
  if (!tenantId || !serviceNumberId) return Promise.resolve();
  return refreshTenantUnread(tenantId, serviceNumberId).then(
    () => undefined,
    (error: unknown) => log.warn('tenant unread summary failed', { error: String(error) }),
  );
}

/** Marks the room read on the server and locally; one request per room at a time. */
export function markRoomAsRead(roomId: string): Promise<void> {
  const running = requests.get(roomId);
  if (running) return running;
  const loaded = loadedMessagesOf(roomId);
  const boundary = boundaries.get(roomId) ?? loaded[loaded.length - 1]?.id;
  const counter = counters.get(roomId) ?? 0;
  const run = (async () => {
    try {
      await chatRepository().markRoomAsRead(roomId);
    } catch (error) {
      log.warn('room read request failed', { roomId, error: String(error) });
      throw error;
    }
    if ((counters.get(roomId) ?? 0) !== counter) {
      log.info('room read state update deferred: newer message arrived', { roomId });
    } else {
      updateRoom(roomId, {
        unreadCount: 0,
        isRead: true,
        ...(boundary ? { lastReadMessageId: boundary } : {}),
      });
    }
  })().finally(() => {
    if (requests.get(roomId) === run) requests.delete(roomId);
    const held = pendingByRoom.get(roomId);
    pendingByRoom.delete(roomId);
    if (held) autoRead(held, roomId, { recheck: true });
  });
  requests.set(roomId, run);
  return run.then(() => publishMessagesUnread());
}

/** The first message after the room's read boundary in its loaded list, else null. */
export function getFirstUnreadMessageId(roomId: string): string | null {
  const lastRead = roomSnapshotOf(roomId)?.lastReadMessageId;
  if (!lastRead) return null;
  const loaded = loadedMessagesOf(roomId);
  const index = loaded.findIndex((message) => message.id === lastRead);
  if (index < 0 || index === loaded.length - 1) return null;
  return loaded[index + 1]!.id;
}

/** Drops every request, pending message, remembered id, boundary and counter (reset). */
export function resetReadState(): void {
  requests.clear();
  boundaries.clear();
  counters.clear();
  pendingByRoom.clear();
  seenByRoom.clear();
  waitingForWindowState = [];
}
