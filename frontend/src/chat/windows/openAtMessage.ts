// Opens a room at one of its messages (a search result): the room's window, the messages around
// the message's sequence, then the highlight, which scrolls the list to it once it is loaded.
import { createLogger } from '@/lib/logger';
import { useRoomMessagesStore } from '../stores/roomMessagesStore';
import { setHighlightedMessage } from '../stores/windowStore';
import { loadMessagesAroundSequence, loadRoomMessageById } from '../list/messageLoaders';
import { openWindow } from './windowActions';

const log = createLogger('ChatWindows');

export interface MessagePlace {
  roomId: string;
  messageId?: string;
  sequence?: number;
}

const loaded = (roomId: string, messageId: string) =>
  (useRoomMessagesStore.getState().messagesByRoom[roomId] ?? []).some((m) => m.id === messageId);

export async function openRoomAtMessage(place: MessagePlace): Promise<void> {
  const { roomId, messageId, sequence } = place;
  await openWindow(roomId);
  try {
    if (typeof sequence === 'number' && Number.isFinite(sequence))
      await loadMessagesAroundSequence(roomId, { sequence, messageId });
    if (messageId && !loaded(roomId, messageId)) await loadRoomMessageById(roomId, messageId);
  } catch (error) {
    log.warn('messages around the search result failed', { roomId, error: String(error) });
  }
  if (messageId && loaded(roomId, messageId)) setHighlightedMessage(roomId, messageId);
}
