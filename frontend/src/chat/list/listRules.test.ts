// The list's pure rules: day labels, the unread divider, the virtual window and its scroll
// correction, the merge of a message seen twice and reply previews.
import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../chatTypes';
import {
  ItemEstimates,
  buildListItems,
  dayLabelOf,
  dividerMessageId,
  newMessageCount,
  reestimated,
  regroupedKeys,
  type ListItemCache,
} from './listItems';
import { mergeMessage } from '../stores/roomMessagesStore';
import { replyPreviewOf } from './replyPreview';
import {
  applyMeasurements,
  landingOf,
  offsetsOf,
  visibleRange,
  type LandingFacts,
} from './virtualWindow';

const message = (
  id: string,
  senderId: string,
  overrides: Partial<ChatMessage> = {},
): ChatMessage => ({
  id,
  roomId: 'r',
  sender: 'customer',
  senderId,
  type: 'text',
  text: id,
  createdAt: 0,
  status: 'sent',
  ...overrides,
});

describe('list rules', () => {
  const now = new Date(2026, 11, 16, 10, 0);
  it.each<[string, Date, ReturnType<typeof dayLabelOf>]>([
    ['today', new Date(2026, 11, 16, 0, 1), { kind: 'today' }],
    ['yesterday', new Date(2026, 11, 15, 23, 59), { kind: 'yesterday' }],
    ['earlier', new Date(2026, 0, 5, 12), { kind: 'date', text: '2026/01/05' }],
  ])('labels %s', (_name, date, label) => {
    expect(dayLabelOf(date.getTime(), now)).toEqual(label);
  });

  it('builds each message item once while its neighbours stay, again when they change', () => {
    const at = (id: string, minute: number) =>
      message(id, 'them', { createdAt: new Date(2026, 11, 16, 9, minute).getTime() });
    const [m1, m2, m3, m4] = [at('m1', 1), at('m2', 2), at('m3', 3), at('m4', 4)];
    const cache: ListItemCache = new WeakMap();
    const messagesOf = (items: ReturnType<typeof buildListItems>) =>
      items.flatMap((item) => (item.kind === 'message' ? [item] : []));
    const first = messagesOf(buildListItems([m2, m3, m4], { now, cache }));
    // an older page before m2: m2's item takes its new neighbour, m3 and m4 keep theirs
    const second = messagesOf(buildListItems([m1, m2, m3, m4], { now, cache }));
    expect(second.map((item) => [item.key, item.previous?.id, item.next?.id])).toEqual([
      ['m1', undefined, 'm2'],
      ['m2', 'm1', 'm3'],
      ['m3', 'm2', 'm4'],
      ['m4', 'm3', undefined],
    ]);
    expect(second[1]).not.toBe(first[0]);
    expect(second.slice(2)).toEqual(first.slice(1));
    expect(second[2]).toBe(first[1]);
    expect(second[3]).toBe(first[2]);
  });

  const own = new Set(['me']);
  const list = ['c1', 'me1', 'c2', 'c3', 'me2', 'c4'].map((id) =>
    message(id, id.startsWith('me') ? 'me' : 'them'),
  );
  it.each<[string, { lastReadMessageId?: string; unreadCount?: number }, string | null]>([
    ['counts foreign messages back from the end', { unreadCount: 3 }, 'c2'],
    [
      'after the known boundary, the first foreign one',
      { lastReadMessageId: 'c3', unreadCount: 9 },
      'c4',
    ],
    ['a boundary on the last message: none', { lastReadMessageId: 'c4', unreadCount: 2 }, null],
    ['more unread than loaded: none', { unreadCount: 9 }, null],
    ['nothing unread', { unreadCount: 0 }, null],
  ])('divider: %s', (_name, room, expected) => {
    expect(dividerMessageId(list, room, own)).toBe(expected);
  });

  it('mounts only the items overlapping the viewport ± 600 px', () => {
    const heights = Array.from({ length: 100 }, () => 100);
    const { offsets } = offsetsOf(heights);
    // viewport 2000..2500: items from 1400 to 3100
    expect(visibleRange(heights, offsets, 2000, 500)).toEqual([14, 31]);
    expect(visibleRange(heights, offsets, 0, 500)).toEqual([0, 11]);
  });

  it('corrects the scroll by the changes above the first visible item only', () => {
    const cache = new Map<string, number>();
    const result = applyMeasurements(
      cache,
      [
        { key: 'a', index: 0, height: 150 },
        { key: 'b', index: 1, height: 100.5 },
        { key: 'c', index: 2, height: 40 },
      ],
      () => 100,
      2,
    );
    // b's half pixel is below the tolerance; c is visible and moves nothing
    expect(result).toEqual({ changed: true, correction: 50 });
    expect(Object.fromEntries(cache)).toEqual({ a: 150, b: 100, c: 40 });
  });

  it('keeps the known plain message and known attachment sizes', () => {
    const known = message('m', 'x', {
      status: 'read',
      type: 'image',
      attachment: { width: 1000, height: 100, fileUrl: 'a' },
    });
    const next = message('m', 'x', {
      status: 'sent',
      type: 'image',
      attachment: { width: 0, fileUrl: 'b' },
    });
    expect(mergeMessage(known, next)).toMatchObject({
      status: 'read',
      attachment: { width: 1000, height: 100, fileUrl: 'a' },
    });
    const card = message('t', 'x', { type: 'template', template: { title: 'old' } });
    expect(mergeMessage(card, { ...card, template: { title: 'new' } }).template?.title).toBe('new');
  });

  it.each<[string, ChatMessage | undefined, ReturnType<typeof replyPreviewOf>]>([
    ['not loaded', undefined, { loaded: false }],
    [
      'a card',
      message('t', 'x', { type: 'template', senderName: 'Ann', template: { title: 'Order' } }),
      { loaded: true, sender: 'Ann', kind: 'card', text: 'Order' },
    ],
    [
      'a file',
      message('f', 'x', {
        type: 'file',
        senderName: 'Ann',
        attachment: { fileName: 'a.pdf', fileSize: 2048 },
      }),
      { loaded: true, sender: 'Ann', kind: 'file', text: 'a.pdf', fileSize: 2048 },
    ],
    [
      'a sticker',
      message('s', 'x', {
        type: 'sticker',
        senderName: 'Ann',
        attachment: { stickerId: 'st1', thumbnailUrl: 'https://cdn.example.com/st1.png' },
      }),
      {
        loaded: true,
        sender: 'Ann',
        kind: 'sticker',
        text: '',
        thumbnailUrl: 'https://cdn.example.com/st1.png',
      },
    ],
    [
      'a location without title',
      message('l', 'x', { type: 'location', senderName: 'Ann', location: { address: 'Taipei' } }),
      { loaded: true, sender: 'Ann', kind: 'location', text: 'Taipei' },
    ],
  ])('reply preview of %s', (_name, target, expected) => {
    expect(replyPreviewOf(target)).toEqual(expected);
  });
});

describe('the new-message tip count', () => {
  const own = (id: string, status: ChatMessage['status']) =>
    message(id, 'emp-me', { sender: 'me', status });
  it.each([
    ['nothing after the left one', [message('a', 'c')], 'a', 0],
    ['two foreign after it', [message('a', 'c'), message('b', 'c'), message('d', 'c')], 'a', 2],
    ['the left one gone', [message('b', 'c')], 'a', 0],
    ['not scrolled up', [message('a', 'c'), message('b', 'c')], null, 0],
    // an echo delivered before the send's answer stands beside the local bubble: one message
    [
      'own send and its early echo',
      [message('a', 'c'), own('local-1', 'sending'), own('srv-1', 'sent')],
      'a',
      1,
    ],
    ['own send answered', [message('a', 'c'), own('srv-1', 'sent')], 'a', 1],
    ['own send failed', [message('a', 'c'), own('local-1', 'failed')], 'a', 1],
  ] as const)('%s', (_name, messages, leftAt, count) => {
    expect(newMessageCount(messages, leftAt)).toBe(count);
  });
});

describe('height estimates', () => {
  const item = (id: string, overrides: Partial<ChatMessage> = {}) =>
    ({ kind: 'message', key: id, message: message(id, 'c', overrides) }) as const;
  const picture = { type: 'image', attachment: { width: 1000, height: 100 } } as const;

  it('learns the mean height of a kind after three, keeps what each item was given, not for pictures', () => {
    const estimates = new ItemEstimates();
    // before three were measured: the kind's built-in estimate
    expect(estimates.of(item('early'))).toBe(120);
    for (const [id, height] of [
      ['a', 60],
      ['b', 70],
      ['c', 80],
    ] as const) {
      estimates.learn(item(id), height);
      estimates.learn(item(`p${id}`, picture), 300);
    }
    expect(estimates.of(item('late'))).toBe(70);
    // an item laid out before keeps its height, whatever was learnt since
    expect(estimates.of(item('early'))).toBe(120);
    // another kind, and a picture (its own size), are not taught by texts or other pictures
    expect(estimates.of(item('line', { type: 'system' }))).toBe(72);
    expect(estimates.of(item('photo', picture))).toBe(56 + 24);
    estimates.clear();
    expect(estimates.of(item('late'))).toBe(120);
  });
});

describe('sender groups in the estimates', () => {
  const now = new Date(2026, 11, 16, 10, 0);
  const T0 = new Date(2026, 11, 16, 9, 0).getTime();
  // one customer's messages a second apart: the first of them starts the group
  const history = Array.from({ length: 6 }, (_, i) =>
    message(`m${i + 1}`, 'c', { createdAt: T0 + i * 1000 }),
  );
  const messageItems = (messages: ChatMessage[], cache: ListItemCache) =>
    buildListItems(messages, { now, cache }).filter((item) => item.kind === 'message');

  it('learns the first message of a group apart from the ones after it, and by sender', () => {
    const estimates = new ItemEstimates();
    const items = messageItems(history, new WeakMap());
    for (const item of items) estimates.learn(item, item.key === 'm1' ? 90 : 60);
    // three more group starts, of senders shown without their name
    for (const id of ['x', 'y', 'z'])
      estimates.learn(messageItems([message(id, 'me', { createdAt: T0 })], new WeakMap())[0]!, 70);
    const later = (senderId: string) =>
      messageItems(
        [
          message(`${senderId}1`, senderId, { createdAt: T0 + 9000 }),
          message(`${senderId}2`, senderId, { createdAt: T0 + 9500 }),
        ],
        new WeakMap(),
      ).map((item) => estimates.of(item));
    // the sender's own group starts once three were measured, else every sender's
    expect(later('me')).toEqual([70, 60]);
    expect(later('d')).toEqual([Math.round((90 + 3 * 70) / 4), 60]);
  });

  it.each<[string, (messages: ChatMessage[]) => ChatMessage[], string[]]>([
    [
      'an older page of another sender before the oldest message',
      (messages) => [message('p1', 'd', { createdAt: T0 - 2000 }), ...messages],
      [],
    ],
    [
      'an older page of the same sender before the oldest message',
      (messages) => [message('p1', 'c', { createdAt: T0 - 2000 }), ...messages],
      ['m1'],
    ],
    ['the group start removed', (messages) => messages.slice(1), ['m2']],
    [
      'a newer message only',
      (messages) => [...messages, message('m7', 'c', { createdAt: T0 + 9000 })],
      [],
    ],
  ])('names the messages that start or stop starting their group: %s', (_name, change, keys) => {
    const cache: ListItemCache = new WeakMap();
    const before = buildListItems(history, { now, cache });
    const after = buildListItems(change(history), { now, cache });
    expect(regroupedKeys(before, after)).toEqual(keys);
  });

  it('forgets what an item was given', () => {
    const estimates = new ItemEstimates();
    const [first] = messageItems(history, new WeakMap());
    expect(estimates.of(first!)).toBe(120);
    for (const id of ['x', 'y', 'z'])
      estimates.learn(messageItems([message(id, id, { createdAt: T0 })], new WeakMap())[0]!, 90);
    expect(estimates.of(first!)).toBe(120);
    estimates.forget(first!.key);
    expect(estimates.of(first!)).toBe(90);
  });
});

describe('where the first rows are mounted', () => {
  // ten items of 100 px in a 400 px viewport; the unread divider is item 6
  const facts: LandingFacts = {
    initial: true,
    pinnedToEnd: false,
    targetShown: false,
    divider: -1,
    offsets: Array.from({ length: 10 }, (_, i) => i * 100),
    total: 1000,
    height: 400,
  };
  it.each<[string, Partial<LandingFacts>, ReturnType<typeof landingOf>]>([
    ['before the first scroll: the end', {}, { scrollTop: 600, height: 400 }],
    [
      'before the first scroll: above the unread divider',
      { divider: 6 },
      { scrollTop: 500, height: 400 },
    ],
    ['a divider near the top: the top', { divider: 0 }, { scrollTop: 0, height: 400 }],
    ['a list shorter than its view: the top', { total: 300 }, { scrollTop: 0, height: 400 }],
    [
      'a highlighted message: where it stands, its effect places it',
      { targetShown: true },
      undefined,
    ],
    ['after the first scroll: where it stands', { initial: false }, undefined],
    [
      'while the first scroll holds the end',
      { initial: false, pinnedToEnd: true, divider: 6 },
      { scrollTop: 600, height: 400 },
    ],
  ])('%s', (_name, over, expected) => {
    expect(landingOf({ ...facts, ...over })).toEqual(expected);
  });
});

describe('estimates given again', () => {
  const T0 = new Date(2026, 11, 16, 9, 0).getTime();
  const now = new Date(2026, 11, 16, 10, 0);
  // one sender's messages, a second apart: a date, the group's first message, then the rest
  const items = buildListItems(
    Array.from({ length: 8 }, (_, i) => message(`m${i + 1}`, 'c', { createdAt: T0 + i * 1000 })),
    { now, cache: new WeakMap() },
  );

  it('gives the rows not measured what the measured ones taught, and the change above a row', () => {
    const estimates = new ItemEstimates();
    const shown = items.map((item) => estimates.of(item));
    expect(shown.slice(2)).toEqual(Array.from({ length: 7 }, () => 120));
    // the last three (not group starts) measured at 60 px
    const measured = new Map<string, number>();
    for (const item of items.slice(-3)) {
      estimates.learn(item, 60);
      measured.set(item.key, 60);
    }
    const given = reestimated(items, shown, measured, estimates);
    expect(given.changed).toBe(true);
    const after = items.map((item) => measured.get(item.key) ?? estimates.of(item));
    // the date and the group's first message have no kind learnt: as they were
    expect(after.slice(0, 2)).toEqual(shown.slice(0, 2));
    expect(after.slice(2)).toEqual(Array.from({ length: 7 }, () => 60));
    // above the first measured row: the four messages not measured, 60 px shorter each
    expect(given.above(6)).toBe(-240);
    expect(given.above(0)).toBe(0);
  });

  it('changes nothing when nothing was learnt', () => {
    const estimates = new ItemEstimates();
    const shown = items.map((item) => estimates.of(item));
    const given = reestimated(items, shown, new Map(), estimates);
    expect(given.changed).toBe(false);
    expect(given.above(items.length)).toBe(0);
  });
});
