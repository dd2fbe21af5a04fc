// Which new messages the list scrolls to: jsdom lays nothing out, so the list gets a 400 px
// viewport and 100 px a row.
import { act, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { renderWithProviders } from '@/test/render';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { MessageList } from './MessageList';

const VIEWPORT_PX = 400;
const ROW_PX = 100;
const T0 = new Date(2026, 10, 3, 9, 0).getTime();

const message = (id: string, over: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  roomId: 'r',
  sender: 'customer',
  senderId: 'c',
  type: 'text',
  text: `text ${id}`,
  createdAt: T0 + Number(id.slice(1)) * 1000,
  status: 'sent',
  ...over,
});
const history = Array.from({ length: 20 }, (_, i) => message(`m${i + 1}`));
const incoming = message('m21');
const mine = message('m21', { sender: 'me', senderId: undefined, status: 'sending' });
const myEcho = message('m21', { sender: 'me', senderId: 'e-me', status: 'sent' });

const prototype = HTMLElement.prototype;
const realClientHeight = Object.getOwnPropertyDescriptor(prototype, 'clientHeight');
const realScrollHeight = Object.getOwnPropertyDescriptor(prototype, 'scrollHeight');

describe('following new messages', () => {
  beforeEach(() => {
    const isList = (element: HTMLElement) => element.dataset.testid === 'message-list';
    Object.defineProperty(prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return isList(this) ? VIEWPORT_PX : 0;
      },
    });
    Object.defineProperty(prototype, 'scrollHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return isList(this) ? this.querySelectorAll('[data-list-item]').length * ROW_PX : 0;
      },
    });
  });
  afterEach(() => {
    if (realClientHeight) Object.defineProperty(prototype, 'clientHeight', realClientHeight);
    if (realScrollHeight) Object.defineProperty(prototype, 'scrollHeight', realScrollHeight);
  });

  const listOf = (messages: ChatMessage[], unreadCount = 0) => (
    <MessageList
      room={{ id: 'r', unreadCount } as ChatRoom}
      messages={messages}
      hasOlder={false}
      highlightedId={null}
      onLoadOlder={() => undefined}
      onHighlightDone={() => undefined}
      renderMessage={(item) => <p>{item.message.text}</p>}
    />
  );

  it.each<
    [string, 'read up' | 'at the bottom' | 'as opened', number, ChatMessage, 'bottom' | 'kept']
  >([
    ['a customer message while I read up', 'read up', 0, incoming, 'kept'],
    ['my own send while I read up', 'read up', 0, mine, 'bottom'],
    ['my own message from elsewhere while I read up', 'read up', 0, myEcho, 'kept'],
    ['a customer message at the bottom', 'at the bottom', 0, incoming, 'bottom'],
    ['my own send while the unread divider shows', 'as opened', 3, mine, 'bottom'],
    ['a customer message while the unread divider shows', 'read up', 3, incoming, 'kept'],
  ])('%s', (_name, where, unread, arriving, expected) => {
    const view = renderWithProviders(listOf(history, unread));
    const list = view.container.querySelector<HTMLElement>('[data-testid="message-list"]')!;
    if (where === 'read up') {
      act(() => {
        list.scrollTop = 300;
        fireEvent.scroll(list);
      });
    }
    const before = list.scrollTop;
    view.rerender(listOf([...history, arriving], unread));
    const bottom = list.scrollHeight;
    expect(bottom).toBeGreaterThan(before);
    expect(list.scrollTop).toBe(expected === 'bottom' ? bottom : before);
  });
});
