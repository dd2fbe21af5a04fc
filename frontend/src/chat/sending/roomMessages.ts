// The loaded messages of a room in the chat store: put, replace and drop one message, oldest first.
import { useChatStore } from '../chatStore';
import type { ChatMessage } from '../chatTypes';

const byTime = (a: ChatMessage, b: ChatMessage) => a.createdAt - b.createdAt;

export function roomMessagesOf(roomId: string): ChatMessage[] {
  return useChatStore.getState().messagesByRoom[roomId] ?? [];
}

export function findRoomMessage(roomId: string, id: string): ChatMessage | undefined {
  return roomMessagesOf(roomId).find((message) => message.id === id);
}

function write(roomId: string, messages: ChatMessage[]): void {
  const state = useChatStore.getState();
  useChatStore.setState({
    messagesByRoom: { ...state.messagesByRoom, [roomId]: [...messages].sort(byTime) },
  });
}

/**
 * Puts `message` in place of the message `replacedId` (or of its own id). A message already
 * holding the new id (an echo that came first) is replaced too, so the room keeps one copy.
 */
export function replaceRoomMessage(roomId: string, replacedId: string, message: ChatMessage): void {
  const rest = roomMessagesOf(roomId).filter(
    (entry) => entry.id !== replacedId && entry.id !== message.id,
  );
  write(roomId, [...rest, message]);
}

export const putRoomMessage = (message: ChatMessage) =>
  replaceRoomMessage(message.roomId, message.id, message);

export function dropRoomMessage(roomId: string, id: string): void {
  const list = roomMessagesOf(roomId);
  if (list.some((message) => message.id === id))
    write(
      roomId,
      list.filter((message) => message.id !== id),
    );
}
