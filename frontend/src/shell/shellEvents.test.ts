import { waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '@/test/fakeShell';
import { parseNotificationClick, subscribeShellEvent } from './shellEvents';
import {
  accountUnreadTotal,
  createUnreadProjector,
  normalizeUnreadCount,
} from './unreadProjection';

describe('parseNotificationClick', () => {
  it.each([
    [{ roomId: ' r1 ', messageId: ' m1 ' }, { roomId: 'r1', messageId: 'm1' }],
    [{ roomId: 'r1', messageId: '  ' }, { roomId: 'r1' }],
    [{ roomId: 'r1' }, { roomId: 'r1' }],
    [{ roomId: '   ', messageId: 'm1' }, null],
    [{ messageId: 'm1' }, null],
    ['r1', null],
    [null, null],
  ])('reads %j', (payload, expected) => {
    expect(parseNotificationClick(payload)).toEqual(expected);
  });
});

describe('subscribeShellEvent', () => {
  it('delivers payloads until removed', async () => {
    const shell = await installFakeShell();
    const seen: unknown[] = [];
    const remove = subscribeShellEvent('capture-screenshot-shortcut', (payload) => seen.push(payload));
    await waitFor(() => expect(shell.listenerCount('capture-screenshot-shortcut')).toBe(1));
    shell.emit('capture-screenshot-shortcut', null);
    remove();
    shell.emit('capture-screenshot-shortcut', null);
    expect(seen).toEqual([null]);
    expect(shell.listenerCount('capture-screenshot-shortcut')).toBe(0);
  });

  it('removes a listener whose owner went away before registration finished', async () => {
    const shell = await installFakeShell();
    const remove = subscribeShellEvent('message-notification-click', () => undefined);
    remove();
    await waitFor(() =>
      expect(shell.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(1),
    );
    expect(shell.listenerCount('message-notification-click')).toBe(0);
  });

  it('registers nothing outside the shell', () => {
    const remove = subscribeShellEvent('update-unread-count', () => undefined);
    expect(remove).toBeTypeOf('function');
    remove();
  });
});

describe('unread projection', () => {
  it.each([
    [3, 3],
    [2.7, 2],
    [-4, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])('normalises %s to %s', (input, expected) => {
    expect(normalizeUnreadCount(input)).toBe(expected);
  });

  it('sums the tenants, each floored, negatives and non-numbers as 0', () => {
    expect(
      accountUnreadTotal([
        { unreadCount: 2.9 },
        { unreadCount: -5 },
        { unreadCount: '7' },
        {},
        { unreadCount: Number.NaN },
        { unreadCount: 4 },
      ]),
    ).toBe(6);
  });

  it('sends one report at a time, the latest of those waiting after it', async () => {
    const calls: number[] = [];
    const answers: Array<() => void> = [];
    const projector = createUnreadProjector(
      (count) =>
        new Promise<void>((resolve) => {
          calls.push(count);
          answers.push(resolve);
        }),
    );
    const reports = [1, 2, 3, 4].map((count) => projector.project(count));
    expect(calls).toEqual([1]);
    expect(projector.lastSent).toBe(4);
    answers.shift()!();
    await vi.waitFor(() => expect(calls).toEqual([1, 4]));
    answers.shift()!();
    await Promise.all(reports);
    await projector.project(4);
    expect(calls).toEqual([1, 4]);
  });

  it('sends only changes unless forced', async () => {
    const shell = await installFakeShell({ commands: { update_unread_count: () => null } });
    const projector = createUnreadProjector();
    await projector.project(4);
    await projector.project(4);
    await projector.project(4.2);
    await projector.project(0);
    await projector.project(0, { force: true });
    expect(shell.commandCalls('update_unread_count').map((c) => c.args)).toEqual([
      { unreadCount: 4 },
      { unreadCount: 0 },
      { unreadCount: 0 },
    ]);
  });
});
