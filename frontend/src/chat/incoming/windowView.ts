// What the incoming pipeline reads and writes of the chat windows: which rooms are open, which is
// active, their loaded messages and highlights. The window actions own opening and loading;
// this file is the one place the pipeline touches that state.
import { activeViewFromPath, VIEW_PATHS } from '@/app/views';
import { loadedMessagesOf, openRoomIdsOf, useChatStore } from '../chatStore';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { openWindow } from '../windows/windowActions';

const byTime = (a: ChatMessage, b: ChatMessage) => a.createdAt - b.createdAt;

/** Adds or replaces one message in an open room's loaded list, kept in time order. */
export function mergeWindowMessage(roomId: string, message: ChatMessage): void {
  const state = useChatStore.getState();
  if (!openRoomIdsOf(state).includes(roomId)) return;
  const list = loadedMessagesOf(state, roomId).filter((entry) => entry.id !== message.id);
  list.push({ ...message, roomId });
  useChatStore.setState({
    messagesByRoom: { ...state.messagesByRoom, [roomId]: list.sort(byTime) },
  });
}

/** The message the room's list highlights; null clears it. */
export function setHighlightedMessage(roomId: string, messageId: string | null): void {
  const next = { ...useChatStore.getState().highlightedMessageByRoom };
  if (messageId) next[roomId] = messageId;
  else delete next[roomId];
  useChatStore.setState({ highlightedMessageByRoom: next });
}

/**
 * Opens the room's window (first in the open set, active) with its messages reloaded; answers the
 * refreshed room (read state as the server reports it).
 */
export async function openRoomWindow(roomId: string): Promise<ChatRoom | null> {
  await openWindow(roomId, { forceReloadMessages: true });
  return useChatStore.getState().roomSnapshotsById[roomId] ?? null;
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
