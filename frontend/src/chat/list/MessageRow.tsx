// The message rows of the list: each message drawn by its kind's bubble, a failed send offered
// again under the same id. The one place the list's rows come from.
import { createLogger } from '@/lib/logger';
import type { ChatRoom } from '../chatTypes';
import { resendMessage } from '../composer';
import { MessageItem } from '../messages';
import type { MessageRowItem } from './MessageList';

const log = createLogger('MessageRow');

export function renderMessageRow(item: MessageRowItem, room: ChatRoom, highlighted: boolean) {
  return (
    <MessageItem
      message={item.message}
      room={room}
      previous={item.previous}
      next={item.next}
      highlighted={highlighted}
      onResend={(message) => {
        resendMessage(message).catch((error: unknown) =>
          log.warn('resend failed', { id: message.id, error: String(error) }),
        );
      }}
    />
  );
}
