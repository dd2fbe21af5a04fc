import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ChatRoom } from '@/chat/chatTypes';
import { embedPanelHeight } from '../chat/PexoEmbedPanel';
import { fittingIcons } from '../chat/PexoHeaderActions';
import { createPexoHost, type PexoHostOptions } from '../pexoHost';
import { pexoItemFromServer, type PexoItem } from '../pexoItem';
import { appListOpener, type PexoProfile } from '../pexoProfile';
import { convertPexoMessage, TEMPLATE_INVALID } from './messageConversion';
import type { PexoRoomAccess } from './roomAccess';
import { openerTypeOf, roomOpenerOf } from './roomOpener';

const item = pexoItemFromServer({
  id: 'tool',
  name: 'Tool',
  endPointUrl: 'https://tool.test/',
  supportDevice: 'Desktop',
  displayType: 'Room',
}) as PexoItem;

const customerRoom: ChatRoom = {
  id: 'r-svc',
  name: '王小明',
  roomType: 'SERVICES',
  status: 'my_serving',
  sessionStatus: 'Serving' as ChatRoom['sessionStatus'],
  customerId: 'cust-1',
  serviceNumberId: 'sn-1',
  avatar: 'avatar-room',
  serviceRoomCheckData: { lastSession: { channel: 'line' } },
  members: [
    { memberId: 'm-cust', type: 'Customer', userInfo: { id: 'u-cust', name: '客戶' } },
    {
      memberId: 'm-agent',
      type: 'Employee',
      userInfo: { id: 'u-agent', openId: 'open-agent', name: '客服', avatarId: 'av-agent' },
    },
  ],
};
const teamRoom: ChatRoom = {
  id: 'r-team',
  name: '團隊',
  roomType: 'SERVICE_MEMBER',
  status: 'my_chat_room',
  memberCount: 3,
};
const personRoom: ChatRoom = {
  id: 'r-me',
  name: 'me',
  roomType: 'PERSON',
  status: 'my_chat_room',
};

function fakeAccess(active: ChatRoom | null, overrides: Partial<PexoRoomAccess> = {}) {
  const sent: Array<Record<string, unknown>> = [];
  const opened: string[] = [];
  const access: PexoRoomAccess = {
    activeRoom: () => active,
    rooms: () => [customerRoom, teamRoom, personRoom],
    fetchRoom: () => Promise.resolve(null),
    openRoom: (id) => {
      opened.push(id);
      return Promise.resolve();
    },
    send: (input) => {
      sent.push(input as unknown as Record<string, unknown>);
      return Promise.resolve({ id: `sent-${sent.length}`, status: 'sent' } as ChatMessage);
    },
    ...overrides,
  };
  return { access, sent, opened };
}

function roomHost(
  active: ChatRoom | null,
  extra: Partial<PexoHostOptions> = {},
  access: Partial<PexoRoomAccess> = {},
) {
  const fake = fakeAccess(active, access);
  const host = createPexoHost({
    item,
    opener: active ? roomOpenerOf(active, { userId: 'emp-1' }) : appListOpener(item.id),
    profile: () => ({ id: 'emp-1' }) as PexoProfile,
    setTimer: () => undefined,
    ...extra,
    rooms: fake.access,
  });
  return { host, ...fake };
}

describe('room lookups', () => {
  const cases: Array<[string, Record<string, unknown>, Record<string, unknown>]> = [
    [
      'getUser',
      { openId: 'cust-1' },
      {
        code: 'Pexo.OK',
        data: {
          openId: 'cust-1',
          nickName: '王小明',
          alias: '王小明',
          userType: 'contact',
          image: 'avatar-room',
        },
      },
    ],
    [
      'getUser',
      { openId: 'u-cust' },
      {
        code: 'Pexo.OK',
        data: { openId: 'u-cust', nickName: '客戶', alias: '客戶', userType: 'contact' },
      },
    ],
    [
      'getUser',
      { openId: 'open-agent' },
      {
        code: 'Pexo.OK',
        data: {
          openId: 'open-agent',
          nickName: '客服',
          alias: '客服',
          userType: 'employee',
          image: 'av-agent',
        },
      },
    ],
    ['getUser', { openId: 'nobody' }, { code: 'Pexo.NotExistUser' }],
    ['getAvatar', { openId: 'r-svc' }, { code: 'Pexo.OK', data: { image: 'avatar-room' } }],
    ['getAvatar', { openId: 'm-agent' }, { code: 'Pexo.OK', data: { image: 'av-agent' } }],
    // the customer member has no avatar id
    ['getAvatar', { openId: 'u-cust' }, { code: 'Pexo.NotExistUser' }],
    [
      'getRoomStatus',
      {},
      {
        code: 'Pexo.OK',
        data: { status: 'Serving', channel: 'line', channelList: ['line'] },
      },
    ],
    [
      'getRoomStatus',
      { roomId: 'r-team' },
      { code: 'Pexo.OK', data: { status: 'my_chat_room', channel: undefined } },
    ],
    ['getRoomStatus', { roomId: 'r-me' }, { code: 'Pexo.NotSupport' }],
  ];
  it.each(cases)('%s %j', async (method, params, expected) => {
    const { host } = roomHost(customerRoom);
    const events: unknown[] = [];
    host.listen(`${method}${String(params.openId ?? params.roomId ?? '')}`, (_e, data) =>
      events.push(data),
    );
    expect(await host.request(method, params)).toEqual(expected);
    expect(events).toEqual([expected]);
  });

  it('asks for a room opener before reading a room status', async () => {
    expect(await roomHost(null).host.request('getRoomStatus', {})).toEqual({
      code: 'Pexo.DomainContextMismatch',
      msg: 'getRoomStatus requires chat room context',
    });
  });
});

describe('opening rooms', () => {
  it('opens known rooms, fetches unknown ones and answers what it could not find', async () => {
    const fetched: ChatRoom = { ...personRoom, id: 'r-far' };
    const onOpenRoom = vi.fn();
    const { host, opened } = roomHost(
      null,
      { onOpenRoom },
      {
        fetchRoom: (id) =>
          id === 'r-far'
            ? Promise.resolve(fetched)
            : id === 'r-broken'
              ? Promise.reject(new Error('boom'))
              : Promise.resolve(null),
      },
    );
    expect(await host.request('openRoom', { roomId: 'r-team' })).toEqual({
      code: 'Pexo.OK',
      data: true,
      roomId: 'r-team',
    });
    expect(await host.request('openChat', { roomId: 'r-far' }, 'k1')).toMatchObject({
      roomId: 'r-far',
    });
    expect(await host.request('openRoom', { roomId: ' ' })).toMatchObject({
      code: 'Pexo.InvalidParams',
    });
    expect(await host.request('openRoom', { roomId: 'r-gone' })).toEqual({
      code: 'Pexo.NotExistUser',
      data: false,
    });
    expect(await host.request('openRoom', { roomId: 'r-broken' })).toEqual({
      code: 'Pexo.RequestFailed',
      msg: 'boom',
    });
    expect(await host.request('openUserRoom', { openId: 'cust-1' })).toMatchObject({
      roomId: 'r-svc',
    });
    expect(await host.request('openContactChat', { openId: 'nobody' })).toEqual({
      code: 'Pexo.NotExistUser',
      data: false,
    });
    expect(await host.request('openBossContactChat', { openId: 'cust-1' })).toMatchObject({
      roomId: 'r-svc',
    });
    expect(opened).toEqual(['r-team', 'r-far', 'r-svc', 'r-svc']);
    expect(onOpenRoom.mock.calls.map((call) => call[0])).toEqual(opened);
  });
});

describe('sending from a room', () => {
  it('sends text, images and cards into the active room', async () => {
    const { host, sent } = roomHost(teamRoom);
    expect(await host.request('sendMessage', { msg: 'hi' })).toEqual({
      code: 'Pexo.OK',
      data: true,
    });
    await host.request('sendMessage', { msg: { url: 'https://img.test/a.png' }, type: 'Image' });
    await host.request('sendMessage', {
      msg: JSON.stringify({
        title: 'Card',
        actions: [{ label: 'Go', url: 'https://go.test' }, {}],
      }),
      type: ' template ',
    });
    expect(sent).toEqual([
      { roomId: 'r-team', type: 'text', text: 'hi' },
      {
        roomId: 'r-team',
        type: 'image',
        text: '[图片]',
        attachment: { fileUrl: 'https://img.test/a.png' },
      },
      expect.objectContaining({
        roomId: 'r-team',
        type: 'template',
        text: 'Card',
        template: expect.objectContaining({
          title: 'Card',
          actions: [
            expect.objectContaining({ id: 'action-0', text: 'Go', url: 'https://go.test' }),
          ],
        }),
      }),
    ]);
  });

  it('answers a bad card, a failed send and a page outside any room', async () => {
    const failing = roomHost(
      teamRoom,
      {},
      { send: () => Promise.resolve({ id: 'x', status: 'failed' } as ChatMessage) },
    );
    expect(await failing.host.request('sendMessage', { msg: '{oops', type: 'template' })).toEqual({
      code: 'Pexo.InvalidParams',
      msg: TEMPLATE_INVALID,
    });
    expect(await failing.host.request('sendMessage', { msg: 'hi' })).toEqual({
      code: 'Pexo.RequestFailed',
      msg: 'send failed',
    });
    const roomless = createPexoHost({
      item,
      opener: roomOpenerOf(teamRoom),
      profile: () => ({ id: 'emp-1' }) as PexoProfile,
    });
    expect(await roomless.request('sendMessage', { msg: 'hi' })).toEqual({
      code: 'Pexo.NotSupport',
    });
  });
});

describe('message conversion', () => {
  const cases: Array<[unknown, unknown, unknown]> = [
    [{ a: 1 }, undefined, { input: { type: 'text', text: '{"a":1}' } }],
    ['plain', 'TEXT', { input: { type: 'text', text: 'plain' } }],
    [
      'https://i.test/x.png',
      'image',
      expect.objectContaining({
        input: expect.objectContaining({ attachment: { fileUrl: 'https://i.test/x.png' } }),
      }),
    ],
    [{}, 'image', { input: { type: 'image', text: '[图片]' } }],
    ['[1,2]', 'template', { error: TEMPLATE_INVALID }],
    [
      { text: ' ', content: 'Body', orientation: 'sideways' },
      'template',
      expect.objectContaining({
        input: expect.objectContaining({
          text: 'Body',
          template: expect.not.objectContaining({ orientation: expect.anything() }),
        }),
      }),
    ],
    [
      {},
      'template',
      expect.objectContaining({ input: expect.objectContaining({ text: '模板消息' }) }),
    ],
  ];
  it.each(cases)('%j as %j', (content, type, expected) => {
    expect(convertPexoMessage(content, type)).toEqual(expected);
  });
});

describe('room openers', () => {
  it.each([
    ['SERVICE_MEMBER', 'serviceMember'],
    ['lineGroup', 'group'],
    ['accountPerson', 'self'],
    ['TIVRA_SYSTEM', 'system'],
    ['SOMETHING', 'unkonw'],
    ['constructor', 'unkonw'],
    [undefined, 'mainFrame'],
  ])('%s is %s', (type, expected) => {
    expect(openerTypeOf(type)).toBe(expected);
  });

  it('describes the room, its customer and the message it was opened from', () => {
    const opener = roomOpenerOf(customerRoom, {
      source: 'message',
      message: { id: 'm1', type: 'text', text: 'hello' },
      userId: 'emp-1',
    });
    expect(opener).toMatchObject({
      openerScene: 'Room',
      openerType: 'serviceRoom',
      openerSource: 'message',
      msgId: 'm1',
      msg: 'hello',
      roomInfo: {
        roomName: '王小明',
        roomMembers: ['u-cust', 'open-agent'],
        roomOwnerId: 'u-cust',
        serviceId: 'sn-1',
      },
      userInfo: { openId: 'cust-1', userType: 'contact', tags: [] },
      businessObj: { businessId: 'sn-1', ownerId: 'emp-1', customerId: 'cust-1' },
    });
    expect(roomOpenerOf(teamRoom).roomInfo).toMatchObject({ roomName: '團隊聊天室(3)' });
    expect(roomOpenerOf({ ...teamRoom, memberCount: 0 }).roomInfo).toMatchObject({
      roomName: '團隊聊天室',
    });
    const image = roomOpenerOf(customerRoom, {
      source: 'message',
      message: { id: 'm2', type: 'image', text: '[圖片]' },
    });
    expect(image.msgId).toBe('m2');
    expect(image.msg).toBeUndefined();
  });
});

describe('header icons', () => {
  it.each([
    [3, 60, [], 2],
    [3, 84, [], 3],
    [3, 70, [40, 40], 1],
    [2, 0, [], 0],
  ])('%i icons in %i px (measured %j) show %i', (count, width, widths, expected) => {
    expect(fittingIcons(count, width, widths)).toBe(expected);
  });
});

describe('the embedded panel', () => {
  it.each([
    [400, 220],
    [1000, 340],
    [2000, 420],
  ])('a %i px viewport gives %i px', (viewport, expected) => {
    expect(embedPanelHeight(viewport)).toBe(expected);
  });
});
