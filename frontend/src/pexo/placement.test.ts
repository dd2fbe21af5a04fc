import { describe, expect, it } from 'vitest';
import { forAppList, forFrames, forPlacement, roomTypeAliases } from './placement';
import { pexoItemFromServer, pexoItemsFromServer, type PexoItem } from './pexoItem';

function item(id: string, fields: Record<string, unknown> = {}): PexoItem {
  const built = pexoItemFromServer({
    id,
    name: id,
    supportDevice: 'Desktop',
    displayType: 'Room',
    ...fields,
  });
  if (!built) throw new Error('fixture without id');
  return built;
}

const ids = (items: readonly PexoItem[]) => items.map((entry) => entry.id);

describe('mapping server entries', () => {
  it('drops entries without an id or for another device and fills names', () => {
    const items = pexoItemsFromServer([
      { name: 'no id', supportDevice: 'Desktop' },
      { id: 'm', supportDevice: 'Mobile' },
      {
        id: 'a',
        name: '  Alpha ',
        supportDevice: 'Desktop',
        displayType: 'applist',
        roomType: ['group'],
      },
      { id: 'b', displayName: ' Beta ', supportDevice: 'Desktop' },
      { id: 'c', supportDevice: 'Desktop', endPointUrl: 'https://x.test/' },
      null,
      'text',
    ]);
    expect(ids(items)).toEqual(['a', 'b', 'c']);
    const [a, b, c] = items;
    expect([a?.name, a?.title, a?.displayType, a?.roomTypes, a?.url]).toEqual([
      'Alpha',
      'Alpha',
      'AppList',
      ['group'],
      '',
    ]);
    expect([b?.name, b?.displayName]).toEqual(['b', 'Beta']);
    expect([c?.name, c?.title, c?.url, c?.preventDefaultClose]).toEqual([
      'c',
      'c',
      'https://x.test/',
      false,
    ]);
  });
});

describe('forPlacement', () => {
  const room = { serviceNumberId: 'sn1', type: 'SERVICE_MEMBER' };
  const cases: Array<{
    name: string;
    items: PexoItem[];
    placement: Parameters<typeof forPlacement>[1];
    room: Parameters<typeof forPlacement>[2];
    usage?: Record<string, number>;
    expected: string[];
  }> = [
    {
      name: 'only Room items, locations with their aliases',
      items: [
        item('frame', { displayType: 'Frame' }),
        item('applist', { displayType: 'AppList' }),
        item('any'),
        item('header', { displayLocation: 'ChatRoomHeader' }),
        item('embed', { displayLocation: 'Embed' }),
      ],
      placement: 'Toolbar',
      room,
      expected: ['any', 'header'],
    },
    {
      name: 'overflow menu accepts both of its aliases',
      items: [
        item('ext', { displayLocation: 'ChatRoomExt' }),
        item('menu', { displayLocation: 'ExtMenu' }),
        item('own', { displayLocation: 'Extend' }),
        item('title', { displayLocation: 'ObjectTitle' }),
      ],
      placement: 'Extend',
      room,
      expected: ['ext', 'menu', 'own'],
    },
    {
      name: 'SERVICE_MEMBER rooms match business employee and agent types',
      items: [
        item('employee', { roomType: ['business-employee'] }),
        item('agent', { roomType: ['ServiceNumberAgent'] }),
        item('customer', { roomType: ['services'] }),
        item('group', { roomType: ['group'] }),
      ],
      placement: 'Toolbar',
      room,
      expected: ['employee', 'agent'],
    },
    {
      name: 'service numbers: listed, business id fallback, missing',
      items: [
        item('other', { serviceNumberIds: ['sn2'] }),
        item('mine', { serviceNumberIds: ['sn2', 'biz'] }),
        item('every'),
      ],
      placement: 'Embed',
      room: { businessId: 'biz', type: 'group' },
      expected: ['mine', 'every'],
    },
    {
      name: 'a room without type only takes items without room types',
      items: [item('typed', { roomType: ['person'] }), item('untyped')],
      placement: 'MessageMenu',
      room: { serviceNumberId: 'sn1' },
      expected: ['untyped'],
    },
    {
      name: 'recent use first, ties in server order, repeats dropped',
      items: [item('a'), item('b'), item('c'), item('b', { name: 'again' }), item('d')],
      placement: 'Toolbar',
      room,
      usage: { c: 20, d: 10 },
      expected: ['c', 'd', 'a', 'b'],
    },
  ];
  it.each(cases)('$name', ({ items, placement, room: target, usage, expected }) => {
    expect(ids(forPlacement(items, placement, target, usage ?? {}))).toEqual(expected);
  });

  it('maps types by their alias tables', () => {
    expect(roomTypeAliases('Account_Person')).toEqual(['person', 'one', 'friend']);
    expect(roomTypeAliases('task room')).toEqual(['business', 'object']);
    expect(roomTypeAliases('object')).toEqual(['business']);
    expect(roomTypeAliases('Unknown-Kind')).toEqual(['unknownkind']);
  });
});

describe('app list and frames', () => {
  const items = [
    item('z', { displayType: 'AppList', displayName: 'Zeta' }),
    item('e', { displayType: 'AppList', displayName: 'éclair', description: 'Sweet' }),
    item('a', { displayType: 'AppList', displayName: 'alpha', endPointUrl: 'https://crm.test/' }),
    item('f', { displayType: 'Frame' }),
    item('f', { displayType: 'Frame', name: 'again' }),
    item('room'),
  ];
  it('sorts by display name ignoring case and accents, and searches every text', () => {
    expect(ids(forAppList(items))).toEqual(['a', 'e', 'z']);
    expect(ids(forAppList(items, '  SWEET '))).toEqual(['e']);
    expect(ids(forAppList(items, 'crm.test'))).toEqual(['a']);
    expect(ids(forAppList(items, 'nothing'))).toEqual([]);
  });
  it('keeps the first frame of each id', () => {
    expect(forFrames(items).map((entry) => [entry.id, entry.name])).toEqual([['f', 'f']]);
  });
});
