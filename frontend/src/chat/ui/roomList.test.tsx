import { screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ChatRoom } from '../chatTypes';
import {
  avatarColorOf,
  listComparator,
  orderedTabRooms,
  processingComparator,
  timeLabelOf,
  unreadBadgeText,
  type ListContext,
} from '../roomListRules';
import { renderRoomRow } from './roomRowRender';

// a fixed clock: Wednesday 2026-12-16, 15:30 local time
const NOW = new Date(2026, 11, 16, 15, 30);
const at = (days: number, hour = 9, minute = 5) =>
  new Date(2026, 11, 16 - days, hour, minute).toISOString();

const room = (id: string, overrides: Partial<ChatRoom> = {}): ChatRoom => ({
  id,
  name: id,
  roomType: 'SERVICES',
  status: 'serving',
  sessionStatus: 'AgentActive',
  agentId: 'e-me',
  updateTime: at(0),
  ...overrides,
});

const context = (overrides: Partial<ListContext> = {}): ListContext => ({
  tenantId: 't1',
  serviceNumberId: 'sn',
  role: 'secretary',
  scope: 'all',
  snapshot: null,
  ownIds: new Set(['e-me']),
  ...overrides,
});

describe('in-service order', () => {
  const order = (rooms: ChatRoom[]) =>
    [...rooms].sort(processingComparator(context())).map((r) => r.id);
  it.each<[string, ChatRoom[], string[]]>([
    [
      'a draft sorts above an equal room without one',
      [
        room('plain', { updateTime: at(0, 12) }),
        room('draft', {
          hasDraft: true,
          draftText: 'x',
          draftUpdatedAt: new Date(at(0, 8)).getTime(),
        }),
      ],
      ['draft', 'plain'],
    ],
    [
      'pinned with unread above unpinned with unread',
      [
        room('a', { unreadCount: 1, updateTime: at(0, 14) }),
        room('b', { unreadCount: 1, isPinned: true, updateTime: at(0, 8) }),
      ],
      ['b', 'a'],
    ],
    [
      'distributing first, then own, then another agent',
      [
        room('other', { agentId: 'e-2' }),
        room('own'),
        room('dist', { sessionStatus: 'DistributeActive', agentId: undefined }),
      ],
      ['dist', 'own', 'other'],
    ],
    [
      'the team room with unread above everything else of class 2',
      [
        room('person', { roomType: 'PERSON' }),
        room('team', { roomType: 'SERVICE_MEMBER', unreadCount: 2 }),
      ],
      ['team', 'person'],
    ],
    [
      'newest first when all else is equal',
      [room('old', { updateTime: at(1) }), room('new', { updateTime: at(0) })],
      ['new', 'old'],
    ],
  ])('%s', (_label, rooms, expected) => {
    expect(order(rooms)).toEqual(expected);
  });

  it('keeps left groups last in the other tabs', () => {
    const rooms = [
      room('left', { roomType: 'LINE_GROUP', status: 'Delete', unreadCount: 5, isPinned: true }),
      room('quiet', { roomType: 'LINE_GROUP', updateTime: at(3) }),
      room('busy', { roomType: 'LINE_GROUP', unreadCount: 1, updateTime: at(5) }),
    ];
    expect([...rooms].sort(listComparator).map((r) => r.id)).toEqual(['busy', 'quiet', 'left']);
  });

  it.each<[string, 'processing' | 'done', ChatRoom[], string[]]>([
    [
      'the in-service tab: equal rooms keep the order they are stored in',
      'processing',
      [room('b'), room('a'), room('c', { unreadCount: 2 }), room('d')],
      ['c', 'b', 'a', 'd'],
    ],
    [
      'the processed tab: newest first, a room without a time last, ties as stored',
      'done',
      [
        room('old', { sessionStatus: 'AgentStop', updateTime: at(4) }),
        room('none', { sessionStatus: 'AgentStop', updateTime: undefined }),
        room('new', { sessionStatus: 'AgentStop', updateTime: at(0, 14) }),
        room('tie', { sessionStatus: 'AgentStop', updateTime: at(4) }),
      ],
      ['new', 'old', 'tie', 'none'],
    ],
  ])('orders a whole tab as its comparator does: %s', (_, tab, rooms, expected) => {
    const lists = { rooms, robotRooms: [], lineGroupRooms: [] };
    const comparator = tab === 'processing' ? processingComparator(context()) : listComparator;
    const ordered = orderedTabRooms(tab, lists, context()).map((r) => r.id);
    expect(ordered).toEqual(expected);
    expect(ordered).toEqual([...rooms].sort(comparator).map((r) => r.id));
  });

  it('shows a secretary on "mine" without a snapshot only the basic rooms', () => {
    const rooms = [
      room('svc'),
      room('person', {
        roomType: 'PERSON',
        status: 'my_chat_room',
        sessionStatus: undefined,
        updateTime: at(1),
      }),
    ];
    const lists = { rooms, robotRooms: [], lineGroupRooms: [] };
    expect(
      orderedTabRooms('processing', lists, context({ scope: 'mine' })).map((r) => r.id),
    ).toEqual(['person']);
    const snapshot = { scope: 'mine' as const, roomIds: ['svc'] };
    expect(
      orderedTabRooms('processing', lists, context({ scope: 'mine', snapshot })).map((r) => r.id),
    ).toEqual(['svc', 'person']);
    expect(
      orderedTabRooms(
        'processing',
        { ...lists, rooms: [room('x', { tenantId: 't2' })] },
        context(),
      ),
    ).toEqual([]);
  });
});

describe('row labels', () => {
  it.each([
    [at(0, 7, 3), { kind: 'today', time: '07:03' }],
    [at(1), { kind: 'yesterday', time: '09:05' }],
    [at(2), { kind: 'dayBefore', time: '09:05' }],
    [at(6), { kind: 'weekday', day: 4 }],
    [at(30), { kind: 'date', text: '11/16' }],
    [new Date(2025, 0, 2).toISOString(), { kind: 'date', text: '2025/01/02' }],
    ['not a time', null],
  ])('%s', (value, expected) => {
    expect(timeLabelOf(value, NOW)).toEqual(expected);
  });

  it('colours avatars by the id hash and caps badges at 99+', () => {
    // h = h * 31 + code unit in 32-bit signed arithmetic, |h| mod 12
    expect(['', 'a', 'ab', 'room-svc-active-01-overflowing-id'].map(avatarColorOf)).toEqual([
      '#4f46e5',
      '#2563eb',
      '#f472b6',
      '#16a34a',
    ]);
  });
});

describe('room row', () => {
  const renderRow = (value: ChatRoom) => renderRoomRow(value, { now: NOW });

  it('shows names, previews and drafts as text', () => {
    const attack = '<img src=x onerror=alert(1)>';
    renderRow(
      room('r1', {
        name: attack,
        lastMessage: JSON.stringify({ type: 'Text', content: { text: attack } }),
      }),
    );
    expect(screen.getByTestId('room-name').textContent).toBe(attack);
    expect(screen.getByTestId('room-preview').textContent).toBe(attack);
    expect(document.querySelector('img')).toBeNull();
  });

  it('labels yesterday, caps the badge and names the serving agent', () => {
    renderRow(
      room('r2', { updateTime: at(1), unreadCount: 120, agentId: 'e-2', agentName: '示範擁有者' }),
    );
    expect(screen.getByTestId('room-time').textContent).toBe('昨天 09:05');
    expect(screen.getByTestId('room-unread').textContent).toBe('99+');
    expect(screen.getByTestId('room-status-tag').textContent).toBe('示範擁有者服務中');
    expect(unreadBadgeText(99)).toBe('99');
  });

  it('shows the draft instead of the preview', () => {
    renderRow(room('r3', { hasDraft: true, draftText: '<b>later</b>', lastMessage: 'old' }));
    expect(screen.getByTestId('room-preview').textContent).toBe('草稿: <b>later</b>');
  });
});
