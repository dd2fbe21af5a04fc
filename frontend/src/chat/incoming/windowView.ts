// What the incoming pipeline does to the chat windows: a message into an open room's list, a
// room's window opened for the user, the messages view brought to the front. The window actions
// own opening and loading.
import { activeViewFromPath, VIEW_PATHS } from '@/host/views';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { roomSnapshotOf } from '../stores/roomListStore';
import { takeEchoesOfSends } from '../sending/sendMessage';
import { setRoomMessage } from '../stores/roomMessagesStore';
import { openRoomIdsOf } from '../stores/windowStore';
import { openWindow } from '../windows/windowActions';

/**
 * Adds or replaces one message in an open room's loaded list, kept in time order; the echo of a
 * send still waiting for its answer takes that send's bubble.
 */
export function mergeWindowMessage(roomId: string, message: ChatMessage): void {
  if (!openRoomIdsOf().includes(roomId)) return;
  takeEchoesOfSends(roomId, [message]);
  setRoomMessage(roomId, message);
}

/**
 * Opens the room's window (first in the open set, active) with its messages reloaded; answers the
 * refreshed room (read state as the server reports it).
 */
export async function openRoomWindow(roomId: string): Promise<ChatRoom | null> {
  await openWindow(roomId, { forceReloadMessages: true });
  return roomSnapshotOf(roomId) ?? null;
}

/**
 * Brings the messages view to the front (the page's routes live in the location's hash), so a
 * room opened for the user is on screen; the messages view keeps the store's windows.
 */
export function showMessagesView(): void {
  const path = location.hash.replace(/^#/, '').split('?')[0] ?? '';
  if (path && activeViewFromPath(path) === 'messages') return;
  location.hash = VIEW_PATHS.messages;
}
