import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '@/test/render';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { MessageItem } from './MessageItem';
import { clearMessageActions, registerMessageAction } from './messageActions';
import { MINUTE, T0, msg, room, viewer } from './fixtures.test-support';

const show = (message: ChatMessage, where: ChatRoom = room({ roomType: 'PERSON' }), props = {}) =>
  renderWithProviders(
    <MessageItem message={message} room={where} viewer={viewer()} now={() => T0} {...props} />,
  );

afterEach(() => {
  clearMessageActions();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('context menu', () => {
  const ran: string[] = [];
  beforeEach(() => {
    ran.length = 0;
    registerMessageAction({
      id: 'copy',
      rule: 'copy',
      label: 'Copy',
      run: ({ message }) => void ran.push(`copy ${message.id}`),
    });
    registerMessageAction({
      id: 'recall',
      rule: 'recall',
      label: 'Recall',
      run: () => void ran.push('recall'),
    });
  });

  const entries = () => screen.queryAllByRole('menuitem').map((item) => item.textContent);
  const bubbleOf = (text: string) => screen.getByText(text).closest('[data-testid="text-body"]')!;

  it('lists the registered entries the message allows on a right click', () => {
    show(msg({ senderId: 'e-me', createdAt: T0 - 299000 }));
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(entries()).toEqual(['Copy', 'Recall']);
    fireEvent.click(screen.getByText('Copy'));
    expect(ran).toEqual(['copy m1']);
    expect(screen.queryByTestId('message-menu')).toBeNull();
  });

  it('drops recall after 300 seconds and what the window switches off', () => {
    show(msg({ senderId: 'e-me', createdAt: T0 - 301000 }), undefined, {
      disabledActions: new Set(['copy']),
    });
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(screen.queryByTestId('message-menu')).toBeNull();
  });

  it('opens on a 500 ms press, not on a shorter one or one that moves', () => {
    vi.useFakeTimers();
    show(msg());
    const bubble = bubbleOf('hello');
    fireEvent.pointerDown(bubble, { button: 0, clientX: 10, clientY: 10 });
    act(() => void vi.advanceTimersByTime(400));
    fireEvent.pointerUp(bubble);
    act(() => void vi.advanceTimersByTime(200));
    expect(entries()).toEqual([]);
    fireEvent.pointerDown(bubble, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(bubble, { clientX: 40, clientY: 10 });
    act(() => void vi.advanceTimersByTime(600));
    expect(entries()).toEqual([]);
    fireEvent.pointerDown(bubble, { button: 0, clientX: 10, clientY: 10 });
    act(() => void vi.advanceTimersByTime(500));
    expect(entries()).toEqual(['Copy']);
  });

  it('shows entries registered after the message was drawn', () => {
    clearMessageActions();
    show(msg());
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(screen.queryByTestId('message-menu')).toBeNull();
    act(
      () =>
        void registerMessageAction({
          id: 'copy',
          rule: 'copy',
          label: 'Copy',
          run: () => undefined,
        }),
    );
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(entries()).toEqual(['Copy']);
  });
});

describe('bubbles', () => {
  it('shows the preview when a bubble fails to render', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const broken = msg({ type: 'image' });
    Object.defineProperty(broken, 'attachment', {
      get() {
        throw new Error('broken attachment');
      },
    });
    show(broken);
    expect(screen.getByTestId('bubble-fallback').textContent).toBe('[圖片]');
  });

  it('opens only http, https and mailto links, and never navigates the page', () => {
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    show(msg({ text: 'see https://ok.example.com/x and [bad](javascript:alert(1)) and **b**' }));
    const good = screen.getByText('https://ok.example.com/x');
    const bad = screen.getByText(/bad/);
    expect(good.closest('a')?.getAttribute('href')).toBe('https://ok.example.com/x');
    expect(fireEvent.click(good)).toBe(false);
    // The refused link is left as text: nothing to follow.
    expect(bad.closest('a')).toBeNull();
    fireEvent.click(bad);
    expect(opened.mock.calls.map((call) => call[0])).toEqual(['https://ok.example.com/x']);
  });

  it('hands a submit link to the window, not to the browser', () => {
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    const submitted: string[] = [];
    show(msg({ text: 'reply submit:yes please' }), undefined, {
      onSubmitLink: (value: string) => submitted.push(value),
    });
    fireEvent.click(screen.getByText('submit:yes'));
    expect(submitted).toEqual(['submit:yes']);
    expect(opened).not.toHaveBeenCalled();
  });

  it('emphasises mentions with their names and marks the keyword', () => {
    const where = room({
      roomType: 'GROUP',
      members: [{ memberId: 'u1', userInfo: { name: 'Ann' } }],
    });
    show(
      msg({
        type: 'at',
        text: '@u1 please check the **order**',
        mentions: [{ target: { kind: 'member', memberId: 'u1' }, tokenText: '@u1' }],
      }),
      where,
      { keyword: 'ORDER' },
    );
    expect(screen.getByText('@Ann').tagName).toBe('STRONG');
    expect(screen.getByText('order').tagName).toBe('MARK');
    expect(screen.queryByTestId('markdown-body')).toBeNull();
  });

  it('stamps a handed-over card and drops its actions; the pending one reads by sponsor', () => {
    const team = room({ roomType: 'SERVICE_MEMBER' });
    const card = (status: string, sponsorId: string) =>
      msg({
        id: `card-${status}-${sponsorId}`,
        type: 'template',
        text: '服務換手',
        structuredContent: {
          type: 'process',
          text: JSON.stringify({ event: 'TransferStart', status, sponsorId }),
        },
      });
    const { unmount } = show(card('Make', 'e-al'), team);
    expect(screen.getByTestId('handover-stamp').textContent).toBe('已接手');
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    unmount();
    show(card('Start', 'e-me'), team);
    show(card('Start', 'e-al'), team);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['取消', '接續']);
  });

  it("shows the state of an own failed message with the window's buttons", () => {
    const resent: string[] = [];
    show(msg({ senderId: 'e-me', status: 'failed', createdAt: T0 + 5 * MINUTE }), undefined, {
      onResend: (m: ChatMessage) => resent.push(m.id),
    });
    expect(screen.getByTestId('failed-icon')).toBeTruthy();
    expect(screen.getByText('發送失敗')).toBeTruthy();
    expect(screen.queryByText('刪除')).toBeNull();
    fireEvent.click(screen.getByText('重新發送'));
    expect(resent).toEqual(['m1']);
  });
});
