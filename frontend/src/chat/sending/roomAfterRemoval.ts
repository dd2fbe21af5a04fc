// A room's row once a message left its window (a failed send deleted): the latest message that
// remains there, or none, and the failed mark only while a failed message remains.
import type { ChatRoom } from '../chatTypes';
import { previewOf } from '../local/roomStatements';
import { updateRoom } from '../roomList/roomUpdates';
import { roomMessagesOf } from '../stores/roomMessagesStore';
import { SEND_FAILED_PREVIEW } from './sendMessage';

/** Shows the room's latest remaining message in its row (nothing when none remains). */
export function showLatestRemainingMessage(roomId: string): void {
  const messages = roomMessagesOf(roomId);
  const latest = messages.at(-1);
  const hasFailed = messages.some((message) => message.status === 'failed');
  if (!latest) {
    updateRoom(roomId, { lastMessage: '', hasFailed });
    return;
  }
  updateRoom(roomId, {
    lastMessage: latest.status === 'failed' ? SEND_FAILED_PREVIEW : previewOf(latest),
    time: new Date(latest.createdAt).toISOString(),
    messageSource: latest.sender as ChatRoom['messageSource'],
    hasFailed,
  });
}
