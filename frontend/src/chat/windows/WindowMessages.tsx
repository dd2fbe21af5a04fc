// A chat window's message list with its own subscriptions to the room's messages and their load
// states, so that a page arriving or a loader state changing renders the list and not the rest of
// the window (header, panels, composer).
import { memo, useCallback, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useRoomMessagesStore } from '../stores/roomMessagesStore';
import { useWindowStore, setHighlightedMessage } from '../stores/windowStore';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { MessageList, type MessageRowItem } from '../list/MessageList';
import { loadOlderRoomMessages } from '../list/messageLoaders';
import { useWindowMessages } from '../uploads/windowMessages';
import { retryFailedWindows } from './windowActions';

const EMPTY: ChatMessage[] = [];

export interface WindowMessagesProps {
  room: ChatRoom;
  renderMessage(item: MessageRowItem, highlighted: boolean): ReactNode;
}

export const WindowMessages = memo(function WindowMessages({
  room,
  renderMessage,
}: WindowMessagesProps) {
  const { t } = useTranslation('chat');
  const roomId = room.id;
  const storedMessages = useRoomMessagesStore((state) => state.messagesByRoom[roomId] ?? EMPTY);
  const messages = useWindowMessages(room, storedMessages);
  const loadStatus = useRoomMessagesStore((state) => state.messageLoadStatusByRoom[roomId]);
  const loadError = useRoomMessagesStore((state) => state.messageErrorByRoom[roomId]);
  const olderStatus = useRoomMessagesStore((state) => state.olderMessageLoadStatusByRoom[roomId]);
  const olderError = useRoomMessagesStore((state) => state.olderMessageErrorByRoom[roomId]);
  const hasOlder = useRoomMessagesStore((state) => state.messageHasOlderByRoom[roomId] !== false);
  const highlighted = useWindowStore((state) => state.highlightedMessageByRoom[roomId] ?? null);
  // only a failed open shows here: the window's other open states render nothing again
  const openFailed = useWindowStore((state) => state.roomOpenStatusById[roomId] === 'failed');
  const loadOlder = useCallback(() => void loadOlderRoomMessages(roomId), [roomId]);
  const clearHighlight = useCallback(
    (messageId: string) => {
      if (useWindowStore.getState().highlightedMessageByRoom[roomId] === messageId)
        setHighlightedMessage(roomId, null);
    },
    [roomId],
  );

  if (openFailed && messages.length === 0)
    return (
      <div
        data-testid="window-open-failed"
        className="flex flex-1 flex-col items-center justify-center gap-2 text-sm text-red-500"
      >
        <p>{t('windows.openFailed')}</p>
        <button
          type="button"
          className="rounded border border-slate-300 px-3 py-1 text-slate-700 hover:bg-slate-100"
          onClick={() => void retryFailedWindows()}
        >
          {t('windows.retryOpen')}
        </button>
      </div>
    );
  return (
    <MessageList
      key={roomId}
      room={room}
      messages={messages}
      loadStatus={loadStatus}
      loadError={loadError}
      olderStatus={olderStatus}
      olderError={olderError}
      hasOlder={hasOlder}
      highlightedId={highlighted}
      onLoadOlder={loadOlder}
      onHighlightDone={clearHighlight}
      renderMessage={renderMessage}
    />
  );
});
