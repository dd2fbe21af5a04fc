// The quote above a reply in the message list: what the replied message was, media included.
import { describe, expect, it } from 'vitest';
import { renderWithProviders } from '@/test/render';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { MessageList } from './MessageList';

const T0 = new Date(2026, 10, 3, 9, 0).getTime();
const message = (over: Partial<ChatMessage>): ChatMessage => ({
  id: 'm',
  roomId: 'r',
  sender: 'customer',
  senderId: 'c',
  senderName: 'Cathy',
  type: 'text',
  text: '',
  createdAt: T0,
  status: 'sent',
  ...over,
});

const showList = (messages: ChatMessage[]) =>
  renderWithProviders(
    <MessageList
      room={{ id: 'r', unreadCount: 0 } as ChatRoom}
      messages={messages}
      hasOlder={false}
      highlightedId={null}
      onLoadOlder={() => undefined}
      onHighlightDone={() => undefined}
      renderMessage={(item) => <p>{item.message.text}</p>}
    />,
  );

describe('the reply quote in the list', () => {
  it.each<[string, Partial<ChatMessage>, string]>([
    ['a text', { text: '訂單何時到？' }, '訂單何時到？'],
    ['an image', { type: 'image', attachment: { fileId: 'f1' } }, '[圖片]'],
    ['a sticker', { type: 'sticker', attachment: { stickerId: 's1' } }, '[貼圖]'],
    ['a voice', { type: 'voice', attachment: { duration: 4.4 } }, '[語音] 4s'],
    ['a video', { type: 'video', attachment: { duration: 75 } }, '[視頻] 1:15'],
    [
      'a file',
      { type: 'file', attachment: { fileName: 'a.pdf', fileSize: 2048 } },
      '[文件] a.pdf (2.0 KB)',
    ],
    ['a card', { type: 'template', template: { title: '優惠' } }, '[卡片] 優惠'],
    ['a location', { type: 'location', location: { address: '信義路' } }, '[位置] 信義路'],
  ])('quotes %s', (_name, quoted, expected) => {
    const { getByTestId } = showList([
      message({ id: 'q', ...quoted }),
      message({
        id: 'reply',
        sender: 'me',
        senderId: 'e-me',
        text: '好的',
        replyToId: 'q',
        createdAt: T0 + 1000,
      }),
    ]);
    const quote = getByTestId('reply-preview');
    expect(quote.textContent).toBe(`Cathy${expected}`);
    expect(quote.closest('[data-row-id]')?.getAttribute('data-row-id')).toBe('reply');
  });

  it('says the quoted message is not loaded when it is not in the list', () => {
    const { getByTestId } = showList([message({ id: 'reply', text: '好的', replyToId: 'gone' })]);
    expect(getByTestId('reply-preview').textContent).toBe('系统原消息未載入');
  });
});
