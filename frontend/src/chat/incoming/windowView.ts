// What the incoming pipeline reads and writes of the chat windows: which rooms are open, which is
// active, their loaded messages and highlights. The window manager owns opening and loading;
// this file is the one place the pipeline touches that state.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { refreshRoom, setActiveRoom, useChatStore, type ChatStoreState } from '../chatStore';
import type { ChatMessage, ChatRoom } from '../chatTypes';

const log = createLogger('ChatStore');

export const openRoomIdsOf = (state: ChatStoreState): readonly string[] => state.openRoomIds;
export const activeRoomIdOf = (state: ChatStoreState): string | null => state.activeRoomId;
export const loadedMessagesOf = (state: ChatStoreState, roomId: string): readonly ChatMessage[] =>
  state.messagesByRoom[roomId] ?? [];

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
 * Opens the room first in the open set, makes it active and reloads its messages; answers the
 * refreshed room (read state as the server reports it).
 */
export async function openRoomWindow(roomId: string): Promise<ChatRoom | null> {
  const state = useChatStore.getState();
  useChatStore.setState({
    openRoomIds: [roomId, ...openRoomIdsOf(state).filter((id) => id !== roomId)],
  });
  setActiveRoom(roomId);
  const [messages, room] = await Promise.all([
    chatRepository().listRoomMessages(roomId),
    refreshRoom(roomId, { silent: true, preserveReadState: false }).catch((error: unknown) => {
      log.warn('room refresh failed', { roomId, error: String(error) });
      return null;
    }),
  ]);
  const now = useChatStore.getState();
  if (!openRoomIdsOf(now).includes(roomId)) return room;
  useChatStore.setState({
    messagesByRoom: { ...now.messagesByRoom, [roomId]: [...messages].sort(byTime) },
  });
  return room;
}
