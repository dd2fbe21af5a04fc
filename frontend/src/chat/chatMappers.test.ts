import { describe, expect, it } from 'vitest';
import { atSegments, messageFromServer, roomFromServer, sendContentOf } from './chatMappers';
import { senderKindOf, type Mention } from './chatTypes';

describe('room items', () => {
  it.each([
    [
      'service room: alias first',
      { type: 'Services', name: 'n', contactInfo: { name: 'Ann', alias: ['Annie'] } },
      'Annie',
      'A',
    ],
    [
      'service room: contact name',
      { type: 'services', name: 'n', contactInfo: { name: 'Ann' } },
      'Ann',
      'A',
    ],
    ['service room: unnamed', { type: 'services' }, '未命名', '未'],
    ['personal room', { type: 'my_chat_room', name: 'x' }, '我的聊天室', '我'],
    ['system room', { type: 'LUMO_SYSTEM', name: 'x' }, '系统聊天室', '系'],
    ['team room', { type: 'service_member', name: 'x' }, '团队聊天室', '团'],
    ['group: own name', { type: 'lineGroup', name: 'G1', contactInfo: { name: 'C' } }, 'G1', 'G'],
  ])('%s', (_label, item, name, avatarText) => {
    const room = roomFromServer({ id: 'r', ...item });
    expect(room).toMatchObject({ name, avatarText });
  });

  it('reads times, unread, the preview and the members', () => {
    const room = roomFromServer(
      {
        id: 'r',
        type: 'weird',
        status: 'nonsense',
        sessionStatus: 'Bogus',
        unreadCount: -3,
        updateTime: 1000,
        lastMessage: { type: 'Text', content: { text: 'hi' }, sourceType: 'Agent', sendTime: 2000 },
        members: [{ memberId: 'm1' }, { id: 'no-member-id' }],
        call: { status: 'x' },
      },
      { serviceNumberId: 'sn' },
    );
    expect(room).toMatchObject({
      roomType: 'SERVICES',
      status: 'new_case',
      unreadCount: 0,
      isRead: true,
      time: new Date(2000).toISOString(),
      updateTime: new Date(1000).toISOString(),
      messageSource: 'secretary',
      serviceNumberId: 'sn',
      members: [{ memberId: 'm1' }],
    });
    expect(room?.sessionStatus).toBeUndefined();
    expect(room?.call).toBeUndefined();
    expect(JSON.parse(room!.lastMessage!)).toEqual({
      type: 'Text',
      content: { text: 'hi' },
      sourceType: 'Agent',
      sendTime: 2000,
      tag: '',
    });
    expect(roomFromServer({ name: 'no id' })).toBeNull();
  });
});

describe('server messages', () => {
  const base = { id: 'm', roomId: 'r', sendTime: 5 };
  it.each([
    ['text', { type: 'Text', content: { text: 'hello' } }, 'text', 'hello'],
    ['audio is voice', { type: 'Audio', content: { url: 'https://x/a.m4a' } }, 'voice', ''],
    ['gif text is an image', { type: 'Text', content: { url: 'https://x/a.GIF' } }, 'image', ''],
    [
      'video mime',
      { type: 'Text', content: { url: 'https://x/v', mimeType: 'video/mp4' } },
      'video',
      '',
    ],
    [
      'duration only is voice',
      { type: 'Text', content: { url: 'https://x/v', duration: 3 } },
      'voice',
      '',
    ],
    ['plain file', { type: 'Text', content: { url: 'https://x/doc' } }, 'file', ''],
    ['event', { type: 'Event', content: { eventName: 'RobotActive' } }, 'event', '機器人開始服務'],
    [
      'template',
      { type: 'Text', content: { title: 'Card', actions: [{ label: 'Go' }] } },
      'template',
      'Card',
    ],
    [
      'quick reply stays text',
      { type: 'Text', content: { text: 'pick', title: 'T', quickReply: { items: [{}] } } },
      'text',
      'pick',
    ],
    [
      'postback',
      { type: 'Text', content: { type: 'postback', displayText: 'Yes' } },
      'text',
      'Yes',
    ],
    ['unknown type', { type: 'Weird', content: 'raw text' }, 'text', 'raw text'],
  ])('%s', (_label, raw, type, text) => {
    expect(messageFromServer({ ...base, ...raw })).toMatchObject({ type, text });
  });

  it('overlays the process card and drops messages without id or room', () => {
    const message = messageFromServer({
      ...base,
      type: 'Template',
      content: {
        type: 'Process',
        text: JSON.stringify({ event: 'TransferStart', sponsorName: 'Bea', reason: 'too_busy' }),
      },
      processCard: { id: 'pc1', bizStatus: 'Make', displayStatus: null, updateTime: 9 },
    });
    expect(message?.type).toBe('template');
    expect(message?.template).toMatchObject({
      title: '服務換手',
      statusBadge: { text: '已接手', tone: 'success' },
    });
    expect(message?.template?.subtitle).toContain('忙碌中，需要同事接手服務');
    const inner = JSON.parse((message?.structuredContent as { text: string }).text) as Record<
      string,
      unknown
    >;
    expect(inner).toMatchObject({ status: 'Make', processCardId: 'pc1', actionTime: 9 });
    expect(messageFromServer({ id: 'x' })).toBeNull();
    expect(messageFromServer({ roomId: 'r' })).toBeNull();
  });

  it.each([
    ['Customer', 'customer'],
    ['SECRETARY', 'secretary'],
    ['system', 'system'],
    ['Robot', 'ai'],
    ['me', 'me'],
    ['BossOwner', 'me'],
    ['', 'customer'],
  ])('sender kind of %j is %s', (sourceType, kind) => {
    expect(senderKindOf(sourceType)).toBe(kind);
  });
});

describe('mention segments', () => {
  const bea: Mention = { target: { kind: 'member', memberId: 'bea' }, tokenText: '@bea' };
  const all: Mention = { target: { kind: 'all', displayName: 'All' }, tokenText: '@All' };
  it.each([
    [
      'text before, two mentions',
      'hi @bea look @All now',
      [bea, all],
      [
        { objectType: 'User', userIds: [], content: { text: 'hi ' } },
        { objectType: 'User', userIds: ['bea'], content: { text: ' look ' } },
        { objectType: 'All', userIds: [], content: { text: ' now' } },
      ],
    ],
    [
      'no token in the text',
      'hello',
      [bea, all],
      [
        { objectType: 'User', userIds: ['bea'], content: { text: '' } },
        { objectType: 'All', userIds: [], content: { text: 'hello' } },
      ],
    ],
  ])('%s', (_label, text, mentions, expected) => {
    expect(atSegments(text as string, mentions as Mention[])).toEqual(expected);
  });

  it('sends "at" content as the JSON text of its segments and reads it back', () => {
    const content = sendContentOf({ roomId: 'r', type: 'at', text: '@bea hi', mentions: [bea] });
    const back = messageFromServer({ id: 'm', roomId: 'r', type: 'At', content });
    expect(back).toMatchObject({ type: 'at', text: '@bea hi', mentions: [bea] });
  });
});
