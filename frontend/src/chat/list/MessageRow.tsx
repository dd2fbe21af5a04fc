// The message row of the list: the sender, the text and the time, as text. The message kinds'
// own bubbles take its place through `renderMessageRow`, the one place the list's rows come from.
import type { ChatRoom } from '../chatTypes';
import { ownIds } from '../chatScope';
import type { MessageRowItem } from './MessageList';

const time = (timestamp: number) => {
  const date = new Date(timestamp);
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
};

function MessageRow({ item }: { item: MessageRowItem }) {
  const { message } = item;
  const own = Boolean(message.senderId && ownIds().has(message.senderId));
  const system = ['system', 'event', 'recall'].includes(message.type);
  if (system) return <p className="py-2 text-center text-xs text-slate-500">{message.text}</p>;
  return (
    <div className={`flex py-1 ${own ? 'justify-end' : 'justify-start'}`} data-testid="message-row">
      <div className="max-w-[70%]">
        {!own && message.senderName && (
          <p className="text-xs text-slate-500">{message.senderName}</p>
        )}
        <p
          className={`whitespace-pre-wrap break-words rounded-lg px-3 py-2 text-sm ${own ? 'bg-emerald-100' : 'bg-white shadow-sm'}`}
          data-testid="message-text"
        >
          {message.text}
        </p>
        <p className={`text-[10px] text-slate-400 ${own ? 'text-right' : ''}`}>
          {time(message.createdAt)}
        </p>
      </div>
    </div>
  );
}

export function renderMessageRow(item: MessageRowItem, _room: ChatRoom, _highlighted: boolean) {
  return <MessageRow item={item} />;
}
