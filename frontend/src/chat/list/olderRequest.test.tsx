// Asking for older pages from the top of the list, when the loader lets a request go.
import { act, fireEvent, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { renderWithProviders } from '@/test/render';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { MessageList } from './MessageList';

const message = (id: string, createdAt: number): ChatMessage => ({
  id,
  roomId: 'r',
  sender: 'customer',
  senderId: 'c',
  type: 'text',
  text: `text ${id}`,
  createdAt,
  status: 'sent',
});

const LATEST = [message('m3', 3000), message('m4', 4000)];
const OLDER = [message('m1', 1000), message('m2', 2000)];

/** A room whose first request for older messages is let go, as while its latest page loads. */
function Room() {
  const [messages, setMessages] = useState<ChatMessage[]>(LATEST);
  const [requests, setRequests] = useState(0);
  return (
    <MessageList
      room={{ id: 'r', unreadCount: 0 } as ChatRoom}
      messages={messages}
      olderStatus="success"
      hasOlder={messages.length === LATEST.length}
      highlightedId={null}
      onLoadOlder={() => {
        setRequests((n) => n + 1);
        if (requests > 0) setMessages([...OLDER, ...LATEST]);
      }}
      onHighlightDone={() => undefined}
      renderMessage={(item) => <p>{item.kind === 'message' ? item.message.text : null}</p>}
    />
  );
}

describe('older pages', () => {
  it('asks again at the top after a request the loader let go', async () => {
    const { container } = renderWithProviders(<Room />);
    // the short first page asked once, and that request was let go
    expect(screen.queryByText('text m1')).toBeNull();
    const scroller = container.querySelector<HTMLElement>('[data-testid="message-list"]')!;
    act(() => {
      fireEvent.scroll(scroller);
    });
    expect(await screen.findByText('text m1')).toBeTruthy();
  });
});
