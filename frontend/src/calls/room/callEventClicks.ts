// Clicks on the call lines of a room's messages reach the call control of that room's window.
import type { ChatMessage } from '@/chat/chatTypes';
import { messageMedia, setMessageMedia } from '@/chat/messages/mediaSeam';

const handlers = new Map<string, (message: ChatMessage) => void>();
let installed = false;

function install(): void {
  if (installed) return;
  installed = true;
  const previous = messageMedia();
  setMessageMedia({
    ...previous,
    joinCall: (message) => {
      const handler = handlers.get(message.roomId);
      if (handler) handler(message);
      else previous.joinCall(message);
    },
  });
}

/** Hands the call lines of `roomId` to `handler`; the returned function stops that. */
export function onCallEventClick(
  roomId: string,
  handler: (message: ChatMessage) => void,
): () => void {
  install();
  handlers.set(roomId, handler);
  return () => {
    if (handlers.get(roomId) === handler) handlers.delete(roomId);
  };
}
