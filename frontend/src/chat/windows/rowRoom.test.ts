// Which changes of a room its window's message rows are handed: what the room list alone shows
// leaves them the room they had.
import { describe, expect, it } from 'vitest';
import type { ChatRoom } from '../chatTypes';
import { sameForRows } from './rowRoom';

const room = (over: Partial<ChatRoom> = {}): ChatRoom => ({
  id: 'r',
  name: 'Customer',
  roomType: 'SERVICES',
  status: 'serving',
  sessionStatus: 'AgentActive',
  unreadCount: 2,
  members: [{ memberId: 'm1', userInfo: { id: 'u1', name: 'Ann' } }],
  ...over,
});

describe('the room the rows are handed', () => {
  it.each<[string, Partial<ChatRoom>, boolean]>([
    ['a fresh copy of the same room', {}, true],
    ['read on open', { unreadCount: 0, isRead: true, lastReadMessageId: 'x' }, true],
    [
      'a new last message and time',
      { lastMessage: 'hi', time: 't', updateTime: 't', lastSequence: 9 },
      true,
    ],
    ['pinned and loaded', { isPinned: true, hydrationStatus: 'hydrated' }, true],
    [
      'the same members in new objects',
      { members: [{ memberId: 'm1', userInfo: { id: 'u1', name: 'Ann' } }] },
      true,
    ],
    [
      'a member renamed',
      { members: [{ memberId: 'm1', userInfo: { id: 'u1', name: 'Bea' } }] },
      false,
    ],
    ['another session state', { sessionStatus: 'AgentStop' }, false],
    ['the service check', { serviceRoomCheckData: { lastSession: { channel: 'line' } } }, false],
    ['renamed', { name: 'Other' }, false],
  ])('%s', (_name, change, same) => {
    expect(sameForRows(room(), room(change))).toBe(same);
  });
});
