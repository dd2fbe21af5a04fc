import { describe, expect, it } from 'vitest';
import { messageFromServer } from '../chatMappers';
import type { ContentContext } from '../messageContent';
import { readStructuredContent } from '../messageContent';
import { messageDisplayOf, startsGroup } from './displayModel';
import { attachmentFileId, fileIdFromUrl, isFileId } from './fileIds';
import { byteSizeText, fileLabelOf, imageDisplaySize, shortFileName } from './mediaSizes';
import { actionAllowed } from './menuRules';
import { applyDisplayView, serviceIdentityOf } from './messageViews';
import { receiptOf } from './receipts';
import { fetchableMediaUrl, isFetchableMediaUrl, outsideMediaLink } from './safeLinks';
import { MINUTE, T0, msg, room, viewer } from './fixtures.test-support';

const names: Record<string, string> = {
  u1: 'Ann',
  u2: 'Bob',
  Asst_7: 'Helper',
  sys: '系統',
  op: 'Olivia',
};
const ctx = (over: ContentContext = {}): ContentContext => ({
  nameOf: (id) => names[id],
  now: T0,
  ...over,
});
const eventText = (content: Record<string, unknown>, over: ContentContext = {}) =>
  readStructuredContent(content, ctx(over))?.text;

describe('event texts', () => {
  it.each([
    ['call ended, no time', { eventName: 'CallEnd', duration: 0 }, {}, '語音通話已結束'],
    ['call ended, 75 s', { eventName: 'CallEnd', duration: 75 }, {}, '語音通話已結束 01:15'],
    [
      'call ended, one hour',
      { eventName: 'CallEnd', duration: 3600 },
      {},
      '語音通話已結束 01:00:00',
    ],
    [
      'call ended, from times',
      { eventName: 'CallEnd', startTime: 0, endTime: 61000 },
      {},
      '語音通話已結束 01:01',
    ],
    [
      'customer call ended',
      { eventName: 'CallEnd', duration: '42' },
      { sourceType: 'Customer' },
      '通話已結束 00:42',
    ],
    [
      'customer call ended, 00:00',
      { eventName: 'CallEnd' },
      { sourceType: 'Customer' },
      '通話已結束',
    ],
    ['customer cancel', { eventName: 'CallCancel' }, { sourceType: 'Customer' }, '通話已取消'],
    ['agent cancel is not shown', { eventName: 'CallCancel' }, { sourceType: 'Agent' }, ''],
    ['customer reject', { eventName: 'CallReject' }, { sourceType: 'Customer' }, '通話已拒絕'],
    ['user cancel', { eventName: 'CallCancel' }, { sourceType: 'User' }, '通話已取消'],
    ['user reject', { eventName: 'CallReject' }, { sourceType: 'User' }, '通話已拒絕'],
    ['agent reject is not shown', { eventName: 'CallReject' }, { sourceType: 'Agent' }, ''],
    [
      'user call ended',
      { eventName: 'CallEnd', duration: 5 },
      { sourceType: 'User' },
      '通話已結束 00:05',
    ],
    [
      'member added',
      { eventName: 'RoomMemberAdd', inviterId: 'u1', memberIds: ['u2', 'Asst_7'] },
      {},
      'Ann邀請Bob Helper加入聊天',
    ],
    [
      'member added by an unknown id',
      { eventName: 'RoomMemberAdd', inviterId: 'zz', memberNames: ['Bob'] },
      {},
      '有人邀請Bob加入聊天',
    ],
    [
      'assistant spelled the other way',
      { eventName: 'RoomMemberExit', memberId: 'Assst_7' },
      {},
      'Helper退出了聊天',
    ],
    ['placeholder names are ignored', { eventName: 'AgentStart', agentName: '客服' }, {}, ''],
    [
      'a service of 75 minutes, in minutes and seconds',
      { eventName: 'AgentStop', agentName: 'Ann', serviceTime: 0, endTime: 75 * 60000 + 30000 },
      {},
      'Ann結束服務 服務時長 75:30',
    ],
    [
      'a service of exactly one hour, in minutes and seconds',
      { eventName: 'AgentStop', agentName: 'Ann', serviceTime: 1000, endTime: 1000 + 3600000 },
      {},
      'Ann結束服務 服務時長 60:00',
    ],
    [
      'members removed by someone',
      { eventName: 'RoomMemberDelete', memberIds: ['u1', 'u2'], operatorId: 'op' },
      {},
      'Ann、Bob已被Olivia移出了聊天室',
    ],
    [
      'members removed',
      { eventName: 'RoomMemberDelete', memberIds: ['u1'] },
      {},
      'Ann已被移出了聊天室',
    ],
    ['someone removed', { eventName: 'RoomMemberDelete' }, {}, '有成員已被移出了聊天室'],
    [
      'manager added',
      { eventName: 'RoomMemberAddManager', operatorId: 'op', memberIds: ['u1', 'u2'] },
      {},
      'Olivia 將 Ann、Bob 設為管理員',
    ],
    [
      'manager removed',
      { eventName: 'RoomMemberRemoveManager', operatorName: 'Olivia', memberNames: ['Ann'] },
      {},
      'Olivia 移除了 Ann 的管理員權限',
    ],
    ['managers, nobody known', { eventName: 'RoomMemberAddManager' }, {}, '管理員權限已更新'],
    [
      'owner transferred',
      { eventName: 'RoomOwnerTransfer', previousOwnerId: 'u1', nextOwnerId: 'u2' },
      {},
      'Ann 將負責人轉移給 Bob',
    ],
    ['new owner', { eventName: 'RoomOwnerTransfer', nextOwnerName: 'Bob' }, {}, 'Bob 已成為負責人'],
    ['owner, nobody known', { eventName: 'RoomOwnerTransfer' }, {}, '負責人已轉移'],
    [
      'handover request',
      { eventName: 'TransferStart', sponsorId: 'u1', roomName: 'VIP', reason: 'must_leave' },
      {},
      'Ann 提出了服務換手，VIP 需要接續處理。換手原因：我有事必須離席。請團隊成員留意接續處理。',
    ],
    ['handover request, generic', { eventName: 'TransferStart' }, {}, '有新的服務換手請求'],
    ['unknown event shows its name', { eventName: 'SomethingNew' }, {}, 'SomethingNew'],
  ])('%s', (_label, content, over, expected) => {
    expect(eventText(content, over)).toBe(expected);
  });
});

describe('content reading', () => {
  it('names an event by the message status when its content names none', () => {
    const event = messageFromServer({
      id: 'm',
      roomId: 'r',
      type: 'Event',
      status: 'Timeout',
      content: {},
    });
    expect(event).toMatchObject({ type: 'event', text: '服務超時 結束服務' });
  });

  it('keeps a quick-reply text a text', () => {
    expect(readStructuredContent({ quickReply: { items: [{ a: 1 }] }, text: 'hi' })).toMatchObject({
      kind: 'text',
      text: 'hi',
    });
  });

  it('shows a handed-over card stamped and without actions', () => {
    const card = {
      type: 'process',
      text: JSON.stringify({ event: 'TransferStart', status: 'Make', sponsorId: 'u1' }),
    };
    const read = readStructuredContent(card, ctx());
    expect(read?.template?.statusBadge).toEqual({ text: '已接手', tone: 'success' });
    expect(read?.template?.actions).toBeUndefined();
  });

  it('offers a card action only to the employees it names', () => {
    const card = (privateData: unknown) => ({
      type: 'process',
      text: JSON.stringify({
        event: 'TransferStart',
        sponsorId: 'u1',
        actions: [{ code: 'EXECUTE_CARD_ACTION', text: 'Take', postbackData: 'p1', privateData }],
      }),
    });
    const actionsFor = (privateData: unknown, id: string) =>
      readStructuredContent(card(privateData), ctx({ viewerIds: new Set([id]) }))?.template
        ?.actions;
    const include = { visibilityType: 'IncludeEmployees', employeeIds: ['e-me'] };
    expect(actionsFor(include, 'e-me')).toEqual([
      {
        id: 'template-action-0',
        text: 'Take',
        code: 'EXECUTE_PROCESS_ACTION',
        data: { postbackData: 'p1' },
      },
    ]);
    // Hidden from everyone else, who get the generated pending action instead.
    expect(actionsFor(include, 'e-other')?.[0]).toMatchObject({
      code: 'TRANSFER_PROCESS_PENDING_ACTION',
      text: '取消',
    });
    expect(
      actionsFor({ visibilityType: 'ExcludeEmployees', employeeIds: ['e-me'] }, 'e-me')?.[0]?.code,
    ).toBe('TRANSFER_PROCESS_PENDING_ACTION');
  });

  it('replaces a message by the view of its service number', () => {
    const message = msg({
      structuredContent: {
        text: 'for everyone',
        displayViews: [
          {
            visibilityType: 'IncludeMembers',
            memberIds: ['sn-2'],
            messageType: 'text',
            content: { text: 'for sn-2' },
          },
          {
            visibilityType: 'IncludeMembers',
            memberIds: ['sn-1'],
            messageType: 'template',
            content: { title: 'Card', actions: [] },
          },
        ],
      },
    });
    expect(applyDisplayView(message, 'sn-2').text).toBe('for sn-2');
    expect(applyDisplayView(message, 'sn-1')).toMatchObject({
      type: 'template',
      template: { title: 'Card' },
    });
    expect(applyDisplayView(message, 'sn-3')).toBe(message);
  });

  it('reads the service identity from the tag', () => {
    const sent = messageFromServer({
      id: 'm',
      roomId: 'r',
      type: 'Text',
      content: { text: 'x' },
      tag: JSON.stringify({ type: 'ServiceIdentity', name: 'Store A' }),
    });
    expect(serviceIdentityOf(sent!)).toBe('Store A');
  });
});

describe('file ids', () => {
  it.each([
    ['abc123', true],
    ['thumbnail', false],
    ['D', false],
    ['a'.repeat(63), true],
    ['f'.repeat(64), false],
    ['', false],
  ])('%s is a file id: %s', (text, expected) => expect(isFileId(text)).toBe(expected));

  it.each([
    ['https://cdn.example.com/x?fileId=f-1', 'f-1'],
    ['/base/attachment/v1/file/download/redirect/url/f-77', 'f-77'],
    [
      'https://h/base/attachment/v12/file/download/0123456789abcdef01234567/thumb',
      '0123456789abcdef01234567',
    ],
    ['https://h/base/attachment/v2/file/download/t/myfile-9', 'myfile-9'],
    ['https://h/base/attachment/v2/file/download/thumb', undefined],
    ['https://h/other/path/0123456789abcdef01234567', undefined],
    ['not a url at all ::', undefined],
  ])('%s', (url, expected) => expect(fileIdFromUrl(url)).toBe(expected));

  it('prefers the attachment id and skips generic ones', () => {
    expect(attachmentFileId({ fileId: 'file', fileUrl: '/x?file_id=real' })).toBe('real');
  });
});

describe('sizes and labels', () => {
  it.each([
    [1000, 100, false, { width: 560, height: 168 }],
    [100, 1000, false, { width: 168, height: 720 }],
    [300, 90, false, { width: 300, height: 168 }],
    [640, 480, false, { width: 320, height: 240 }],
    [200, 100, false, { width: 200, height: 100 }],
    [undefined, 100, false, { width: 320, height: 320 }],
    [undefined, undefined, true, { width: 135, height: 135 }],
    [400, 200, true, { width: 135, height: 68 }],
    [1000, 10, true, { width: 135, height: 40 }],
  ])('%s × %s (app style %s)', (w, h, app, expected) => {
    expect(imageDisplaySize(w, h, app)).toEqual(expected);
  });

  it('reads non-numeric sizes as absent', () => {
    const image = messageFromServer({
      id: 'm',
      roomId: 'r',
      type: 'Image',
      content: { url: 'https://x/a.png', width: 'wide', height: '100' },
    });
    expect(image?.attachment?.width).toBeUndefined();
    expect(imageDisplaySize(image?.attachment?.width, image?.attachment?.height)).toEqual({
      width: 320,
      height: 320,
    });
  });

  it.each([
    ['a.PPTX', undefined, 'PPT'],
    ['a.7z', undefined, 'ZIP'],
    ['a.markdown', undefined, 'MARK'],
    ['noext', 'video/mp4', 'VID'],
    ['noext', undefined, 'FILE'],
  ])('label of %s', (name, mime, label) => expect(fileLabelOf(name, mime)).toBe(label));

  it('shortens names and sizes', () => {
    expect(shortFileName('quarterly-report-final-2026.pdf')).toBe('quarterly-report-f...pdf');
    expect(shortFileName('a-name-without-any-extension')).toBe('a-name-without-any-ext...');
    expect(shortFileName('short.pdf')).toBe('short.pdf');
    expect([1023, 1536, 5 * 1024 * 1024].map((n) => byteSizeText(n))).toEqual([
      '1023B',
      '1.5KB',
      '5.0MB',
    ]);
    expect(byteSizeText(2048, 'short')).toBe('2.0K');
  });
});

describe('display model', () => {
  const customerRoom = room({ customerId: 'c1' });
  const fromCustomer = (minutes: number, over = {}) =>
    msg({
      id: `m${minutes}`,
      senderId: 'c1',
      senderName: 'Cathy',
      createdAt: T0 + minutes * MINUTE,
      channel: 'line',
      ...over,
    });

  it.each([
    ['4 minutes apart: one group', 4, false],
    ['6 minutes apart: two groups', 6, true],
  ])('%s', (_label, minutes, second) => {
    const first = fromCustomer(0);
    const next = fromCustomer(minutes);
    expect(messageDisplayOf(first, customerRoom, viewer()).senderLabel).toBe('Cathy');
    expect(Boolean(messageDisplayOf(next, customerRoom, viewer(), first).senderLabel)).toBe(second);
  });

  it('starts a group after a system line, another sender or another channel', () => {
    const base = fromCustomer(0);
    expect(startsGroup(fromCustomer(1), msg({ type: 'system', createdAt: T0 }))).toBe(true);
    expect(startsGroup(fromCustomer(1, { senderId: 'c2' }), base)).toBe(true);
    expect(startsGroup(fromCustomer(1, { channel: 'facebook' }), base)).toBe(true);
    expect(messageDisplayOf(base, customerRoom, viewer()).channelBadge).toBe('LINE');
  });

  it.each([
    [
      'customer room: not the customer',
      customerRoom,
      { senderId: 'e-al', sender: 'secretary' },
      true,
    ],
    ['customer room: the customer', customerRoom, { senderId: 'c1' }, false],
    ['team room: own id', room({ roomType: 'SERVICE_MEMBER' }), { senderId: 'acc-me' }, true],
    [
      'team room: colleague',
      room({ roomType: 'SERVICE_MEMBER' }),
      { senderId: 'e-al', sender: 'secretary' },
      false,
    ],
    [
      'task room: agent is not enough',
      room({ roomType: 'BUSINESS' }),
      { senderId: 'e-al', sender: 'agent' },
      false,
    ],
    ['group: sender me', room({ roomType: 'GROUP' }), { sender: 'me' }, true],
  ])('side: %s', (_label, where, over, mine) => {
    expect(messageDisplayOf(msg(over), where, viewer()).mine).toBe(mine);
  });

  it.each([
    ['own message: no label', { senderId: 'e-me', senderName: 'Mei' }, undefined],
    ['assistant', { sender: 'ai' }, 'Lumo小助手'],
    ['boss service number', { senderId: 'e-boss' }, 'Demo Shop'],
    [
      'identity',
      {
        senderId: 'e-al',
        senderName: 'Al',
        senderIdentityContent: { type: 'ServiceIdentity', name: 'Store A' },
      },
      'Al for Store A',
    ],
  ])('customer room right-side label: %s', (_label, over, label) => {
    expect(
      messageDisplayOf(msg({ sender: 'secretary', ...over }), customerRoom, viewer()).senderLabel,
    ).toBe(label);
  });

  it('hides what rooms hide', () => {
    const handoverCard = msg({ type: 'template', template: { title: '服務換手' } });
    const generic = msg({
      type: 'event',
      text: '已取消換手',
      event: { eventName: 'TransferCancel', text: '已取消換手' },
    });
    const specific = msg({
      type: 'event',
      text: 'VIP 已取消換手，將由原服務人員繼續跟進。',
      event: { eventName: 'TransferCancel', text: '' },
    });
    expect(messageDisplayOf(handoverCard, customerRoom, viewer()).form).toBe('hidden');
    expect(
      messageDisplayOf(handoverCard, room({ roomType: 'SERVICE_MEMBER' }), viewer()).form,
    ).toBe('bubble');
    expect(messageDisplayOf(generic, room({ roomType: 'SERVICE_MEMBER' }), viewer()).form).toBe(
      'hidden',
    );
    expect(messageDisplayOf(specific, room({ roomType: 'SERVICE_MEMBER' }), viewer()).form).toBe(
      'text',
    );
    expect(messageDisplayOf(specific, customerRoom, viewer()).form).toBe('system');
  });
});

describe('read receipts', () => {
  const member = (memberId: string, read?: number, received?: number, over = {}) => ({
    memberId,
    lastReadSequence: read,
    lastReceivedSequence: received,
    ...over,
  });
  const own = msg({ senderId: 'e-me', sequence: 10 });
  it('reads a non-numeric sequence as none', () => {
    const sent = messageFromServer({
      id: 'm',
      roomId: 'r',
      sequence: 'x12',
      senderId: 'e-me',
      content: { text: 'a' },
    });
    expect(sent?.sequence).toBeUndefined();
    expect(
      receiptOf(sent!, room({ roomType: 'GROUP', members: [member('a', 99)] }), new Set(['e-me'])),
    ).toEqual({ kind: 'none' });
  });

  it.each([
    [
      'no sequence',
      room({ roomType: 'GROUP', members: [member('a', 20)] }),
      msg({ senderId: 'e-me' }),
      { kind: 'none' },
    ],
    [
      'customer room: the room member',
      room({
        members: [member('room-1', 10, 10, { type: 'room' }), member('u', 0, 0, { type: 'user' })],
      }),
      own,
      { kind: 'dots', dots: ['read'] },
    ],
    [
      'customer room: users without a room member',
      room({
        members: [member('u1', 9, 10, { type: 'user' }), member('u2', 3, 3, { type: 'user' })],
      }),
      own,
      { kind: 'dots', dots: ['received', 'unread'] },
    ],
    [
      'group: skips self, disabled, late joiners and assistants',
      room({
        roomType: 'GROUP',
        members: [
          member('e-me', 99),
          member('x', 99, 99, { status: 'Disable' }),
          member('late', 99, 99, { firstSequence: 10 }),
          member('Asst_1', 99),
          member('b', 12),
          member('c', 1, 11),
        ],
      }),
      own,
      { kind: 'dots', dots: ['received', 'read'] },
    ],
    [
      'more than five: counts',
      room({
        roomType: 'GROUP',
        members: ['a', 'b', 'c', 'd', 'e', 'f'].map((id, i) =>
          member(id, i < 2 ? 10 : 0, i < 4 ? 10 : 0),
        ),
      }),
      own,
      { kind: 'counts', read: 2, received: 2, total: 6 },
    ],
    [
      'nobody counts',
      room({ roomType: 'GROUP', members: [member('e-me', 99)] }),
      own,
      { kind: 'none' },
    ],
  ])('%s', (_label, where, message, expected) => {
    expect(receiptOf(message, where, new Set(['e-me']))).toEqual(expected);
  });
});

describe('menu rules', () => {
  const personal = room({ roomType: 'PERSON' });
  it.each([
    ['own text at 299 s', personal, msg({ createdAt: T0 - 299000 }), true],
    ['own text at 301 s', personal, msg({ createdAt: T0 - 301000 }), false],
    ['failed', personal, msg({ createdAt: T0, status: 'failed' }), false],
    [
      'service room over LINE',
      room({ serviceRoomCheckData: { lastSession: { channel: 'Line' } } }),
      msg(),
      false,
    ],
    [
      'service room over Tivra',
      room({ serviceRoomCheckData: { lastSession: { channel: 'Tivra' } } }),
      msg(),
      true,
    ],
    ['LINE group', room({ roomType: 'LINE_GROUP' }), msg(), false],
    ['an own card', personal, msg({ type: 'template' }), true],
    ['an event', personal, msg({ type: 'event' }), false],
  ])('recall: %s', (_label, where, message, allowed) => {
    expect(actionAllowed('recall', message, where, { mine: true, now: T0 })).toBe(allowed);
  });

  it.each([
    ['reply in a personal room', 'reply', personal, msg(), false],
    ['reply to an event', 'reply', room(), msg({ type: 'event' }), false],
    ['reply to text', 'reply', room(), msg(), true],
    ['share a voice message', 'share', room(), msg({ type: 'voice' }), false],
    ['share an image', 'share', room(), msg({ type: 'image' }), true],
    ['forward a card', 'forward', room(), msg({ type: 'template' }), false],
    ['task from text in a service room', 'createTask', room(), msg({ type: 'at' }), true],
    ['task in a team room', 'createTask', room({ roomType: 'SERVICE_MEMBER' }), msg(), false],
    ['copy an image', 'copy', room(), msg({ type: 'image' }), false],
  ] as const)('%s', (_label, action, where, message, allowed) => {
    expect(actionAllowed(action, message, where, { mine: false, now: T0 })).toBe(allowed);
  });
});

describe('fetchable media addresses', () => {
  const origins = new Set(['https://api.lumo.test', 'https://bff.lumo.test', 'http://[::1]:4180']);
  // address, fetched by the page, shown as a link instead
  it.each([
    ['https://api.lumo.test/files/a.png', true, false],
    ['https://bff.lumo.test/x.jpg', true, false],
    ['  https://api.lumo.test/t.jpg  ', true, false],
    ['HTTPS://API.LUMO.TEST/a.png', true, false],
    ['https://api.lumo.test:443/a.png', true, false],
    ['https://api.lumo.test:8443/a.png', false, true],
    ['http://[::1]:4180/files/v.mp4', true, false],
    ['http://[::1]:4181/files/v.mp4', false, true],
    ['https://[::1]/a.png', false, true],
    ['http://[0:0:0:0:0:0:0:1]:4180/files/v.mp4', true, false],
    ['data:image/png;base64,iVBORw0KGgo=', true, false],
    ['blob:https://app/1234', true, false],
    ['https://api.lumo.test.evil.example/a.png', false, true],
    ['https://api.lumo.test@evil.example/a.png', false, true],
    ['https://user:pw@api.lumo.test/a.png', false, true],
    ['https://evil.example\\@api.lumo.test/a.png', false, true],
    ['https:\\\\evil.example\\a.png', false, true],
    ['ht\ttps://evil.example/a.png', false, true],
    ['http://api.lumo.test/a.png', false, true],
    ['https://img.example.com/a.png', false, true],
    ['/files/a.png', false, false],
    ['files/a.png', false, false],
    ['//evil.example/a.png', false, false],
    ['file:///etc/passwd', false, false],
    ['javascript:alert(1)', false, false],
    ['', false, false],
  ])('%j: fetched %s, link %s', (url, fetchable, link) => {
    expect(isFetchableMediaUrl(url, origins)).toBe(fetchable);
    expect(fetchableMediaUrl(url, origins)).toBe(fetchable ? url.trim() : undefined);
    expect(outsideMediaLink(url, origins) !== null).toBe(link);
  });
});
