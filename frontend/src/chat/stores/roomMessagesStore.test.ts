import { beforeEach, describe, expect, it } from 'vitest';
import type { ChatMessage } from '../chatTypes';
import {
  mergeMessages,
  mergeRoomMessages,
  resetRoomMessages,
  setLoadStatus,
  useRoomMessagesStore,
  type LoadOutcome,
} from './roomMessagesStore';

const message = (id: string, overrides: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  roomId: 'r',
  sender: 'customer',
  senderId: 'c',
  type: 'text',
  text: id,
  createdAt: Number(id.slice(1)),
  sequence: Number(id.slice(1)),
  status: 'sent',
  attachment: { fileName: `${id}.png`, width: 10 },
  ...overrides,
});

const page = () => [message('m1'), message('m2'), message('m3')];
const roomList = () => useRoomMessagesStore.getState().messagesByRoom.r;

describe('mergeRoomMessages', () => {
  beforeEach(() => resetRoomMessages());

  it('leaves the store alone when a page brings nothing new (a fresh copy of the same rows)', () => {
    mergeRoomMessages('r', page());
    const before = useRoomMessagesStore.getState();
    mergeRoomMessages('r', page());
    expect(useRoomMessagesStore.getState()).toBe(before);
    expect(roomList()?.map((m) => m.id)).toEqual(['m1', 'm2', 'm3']);
  });

  it.each<[string, ChatMessage[], string[], Partial<ChatMessage>]>([
    ['an older message', [message('m0')], ['m0', 'm1', 'm2', 'm3'], {}],
    [
      'a template whose fields changed (templates take the newer copy)',
      [message('m2', { type: 'template', text: 'new' })],
      ['m1', 'm2', 'm3'],
      { text: 'new' },
    ],
    [
      'a size the known copy lacks',
      [message('m2', { attachment: { fileName: 'm2.png', width: 10, height: 20 } })],
      ['m1', 'm2', 'm3'],
      { attachment: { fileName: 'm2.png', width: 10, height: 20 } },
    ],
  ])('puts a page in when it brings %s', (_, incoming, ids, m2) => {
    mergeRoomMessages('r', page());
    const before = roomList();
    mergeRoomMessages('r', incoming);
    expect(roomList()).not.toBe(before);
    expect(roomList()?.map((m) => m.id)).toEqual(ids);
    expect(roomList()?.find((m) => m.id === 'm2')).toMatchObject(m2);
  });

  it('stores an empty first page of a room, so that the room counts as read', () => {
    mergeRoomMessages('r', []);
    expect(roomList()).toEqual([]);
  });
});

describe('mergeMessages', () => {
  it('keeps the known object of a message the merge leaves as it was', () => {
    const known = page();
    const merged = mergeMessages(known, [message('m4'), ...page()]);
    expect(merged.slice(0, 3).every((m, i) => m === known[i])).toBe(true);
    expect(merged.map((m) => m.id)).toEqual(['m1', 'm2', 'm3', 'm4']);
  });
});

describe('setLoadStatus', () => {
  beforeEach(() => resetRoomMessages());

  type Step = [LoadOutcome, 'latest' | 'older'];
  it.each<[string, Step, Step, boolean]>([
    // the first outcome, the second, whether the second changes the store
    [
      'the server page after the local one',
      [{ status: 'success', hasOlder: true }, 'latest'],
      [{ status: 'success', hasOlder: true }, 'latest'],
      false,
    ],
    [
      'an older page still loading',
      [{ status: 'loading' }, 'older'],
      [{ status: 'loading' }, 'older'],
      false,
    ],
    [
      'no older pages any more',
      [{ status: 'success', hasOlder: true }, 'latest'],
      [{ status: 'success', hasOlder: false }, 'latest'],
      true,
    ],
    ['another state', [{ status: 'loading' }, 'latest'], [{ status: 'success' }, 'latest'], true],
    [
      'the same state of the other loader',
      [{ status: 'loading' }, 'latest'],
      [{ status: 'loading' }, 'older'],
      true,
    ],
    [
      'another error',
      [{ status: 'error', error: 'a' }, 'older'],
      [{ status: 'error', error: 'b' }, 'older'],
      true,
    ],
  ])('%s', (_name, [first, firstLoader], [second, loader], changes) => {
    setLoadStatus('r', first, firstLoader === 'older');
    const before = useRoomMessagesStore.getState();
    setLoadStatus('r', second, loader === 'older');
    const after = useRoomMessagesStore.getState();
    expect(after === before).toBe(!changes);
    const status =
      loader === 'older' ? after.olderMessageLoadStatusByRoom : after.messageLoadStatusByRoom;
    expect(status.r).toBe(second.status);
    if (second.hasOlder !== undefined) expect(after.messageHasOlderByRoom.r).toBe(second.hasOlder);
    if (second.error !== undefined) expect(after.olderMessageErrorByRoom.r).toBe(second.error);
  });
});
