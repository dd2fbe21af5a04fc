import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { isTenantSender, runCardAction } from './cardActions';
import { FORWARD_HISTORY_KEY, readForwardHistory, recordForward } from './forwardHistory';
import { forwardInputOf } from './forwardInputs';
import { forwardTargetsOf } from './forwardTargets';
import { shareChatMessage, type ShareDeps } from './shareMessage';

const base = (type: ChatMessage['type'], extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id: 'm1',
  roomId: 'r0',
  sender: 'me',
  type,
  text: '',
  createdAt: 1,
  status: 'delivered',
  ...extra,
});

describe('forward inputs', () => {
  it.each<[string, ChatMessage, unknown]>([
    ['text', base('text', { text: ' hi ' }), { type: 'text', text: 'hi' }],
    ['blank text', base('text', { text: '  ' }), null],
    [
      'image by file id, references kept, page-local URL dropped',
      base('image', {
        attachment: {
          fileId: 'f1',
          fileKey: 'k',
          bucketName: 'b',
          fileUrl: 'blob:x',
          width: 4,
          height: 3,
        },
      }),
      {
        type: 'image',
        attachment: { fileId: 'f1', fileKey: 'k', bucketName: 'b', width: 4, height: 3 },
      },
    ],
    [
      'image from structured content',
      base('image', { structuredContent: { fileId: 'f2', fileName: 'a.png', fileSize: 9 } }),
      { type: 'image', attachment: { fileId: 'f2', fileName: 'a.png', fileSize: 9 } },
    ],
    ['image without source', base('image', { attachment: { fileName: 'a.png' } }), null],
    ['video without URL', base('video', { attachment: { fileId: 'f3' } }), null],
    [
      'voice keeps its URL and references',
      base('voice', {
        attachment: { fileId: 'f4', fileUrl: 'https://h/v.m4a', duration: 2, fileKey: 'k' },
      }),
      {
        type: 'voice',
        attachment: { fileId: 'f4', fileUrl: 'https://h/v.m4a', duration: 2, fileKey: 'k' },
      },
    ],
    ['location sends nothing', base('location', { location: { title: 'Office' } }), null],
    [
      'sticker sends nothing',
      base('sticker', { attachment: { stickerId: 's', packageId: 'p' } }),
      null,
    ],
    [
      'template',
      base('template', { template: { title: 'Card', actions: [{ id: 'a', type: 'url' }] } }),
      {
        type: 'template',
        text: 'Card',
        template: { title: 'Card', actions: [{ id: 'a', type: 'url' }] },
      },
    ],
  ])('%s', (_name, message, expected) => {
    const input = forwardInputOf(message, 'target');
    if (expected === null) expect(input).toBeNull();
    else expect(input).toMatchObject({ roomId: 'target', ...(expected as object) });
  });
});

describe('forward history', () => {
  it('keeps one entry per target, newest first, at most ten', () => {
    recordForward('m1', [{ id: 'a', type: 'chatroom' }], 100);
    for (let i = 0; i < 10; i += 1)
      recordForward('m2', [{ id: `r${i}`, type: 'chatroom' }], 200 + i);
    recordForward(
      'm3',
      [
        { id: 'r3', type: 'chatroom' },
        { id: 'r3', type: 'task' },
      ],
      500,
    );
    const history = readForwardHistory();
    expect(history).toHaveLength(10);
    expect(history.slice(0, 2).map((entry) => `${entry.targetType}:${entry.targetId}`)).toEqual([
      'chatroom:r3',
      'task:r3',
    ]);
    expect(history[0]!.id).toBe('forward-m3-chatroom-r3-500-0');
    expect(history.filter((entry) => entry.targetId === 'r3')).toHaveLength(2);
    expect(history.some((entry) => entry.targetId === 'a')).toBe(false);
    localStorage.setItem(FORWARD_HISTORY_KEY, '{broken');
    expect(readForwardHistory()).toEqual([]);
  });
});

describe('forward targets', () => {
  const room = (
    id: string,
    roomType: ChatRoom['roomType'],
    extra: Partial<ChatRoom> = {},
  ): ChatRoom => ({
    id,
    name: id,
    roomType,
    status: 'my_chat_room',
    tenantId: 't1',
    ...extra,
  });
  const rooms = [
    room('service', 'SERVICES'),
    room('team', 'SERVICE_MEMBER'),
    room('me', 'PERSON'),
    room('robot', 'LUMO_SYSTEM'),
    room('tivra', 'TIVRA_SYSTEM'),
    room('task', 'BUSINESS'),
    room('line', 'LINE_GROUP'),
    room('line-gone', 'LINE_GROUP', { status: 'Delete' }),
    room('line-dissolved', 'LINE_GROUP', { lastMessage: '群組已解散' }),
    room('other-tenant', 'GROUP', { tenantId: 't2' }),
    room('hidden', 'SERVICES', { hiddenToSecretary: true }),
  ];
  it.each([
    ['chatroom', false, '', ['service', 'team', 'me', 'hidden']],
    ['chatroom', true, '', ['service', 'team', 'me']],
    ['chatroom', true, 'TEA', ['team']],
    ['lineGroup', false, '', ['line']],
  ] as const)('%s tab (secretary %s, search %j)', (tab, isSecretary, keyword, ids) => {
    const scope = { tenantId: 't1', isSecretary };
    expect(forwardTargetsOf(rooms, tab, scope, keyword).map((entry) => entry.id)).toEqual(ids);
  });
});

function shareDeps(overrides: Partial<ShareDeps> = {}): ShareDeps & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    isShell: () => false,
    shellShare: async () => {
      calls.push('shell');
    },
    fileOf: async () => new Blob(['bytes'], { type: 'image/jpeg' }),
    ...overrides,
  };
}

const abort = () => Object.assign(new Error('cancelled'), { name: 'AbortError' });

describe('share cascade', () => {
  it('falls through a cancelled sheet to the next way', async () => {
    const seen: ShareData[] = [];
    const deps = shareDeps({
      share: async (data) => {
        seen.push(data);
        if (data.url || data.files) throw abort();
      },
    });
    const image = base('image', { attachment: { fileId: 'f', fileUrl: 'https://h/i.jpg' } });
    expect(await shareChatMessage(image, '分享訊息', deps)).toBe('shared');
    expect(seen.map((data) => Object.keys(data).sort().join('+'))).toEqual([
      'title+url',
      'files+title',
      'text+title',
    ]);
    expect(seen[1]!.files![0]!.name).toBe('image-m1.jpg');
    expect(seen[2]).toEqual({ title: '分享訊息', text: 'https://h/i.jpg' });
  });

  it.each([
    ['shell after a refused sheet', { isShell: () => true }, 'copied', ['shell']],
    ['clipboard outside the shell', {}, 'copied', ['clipboard']],
    ['nothing left', { writeClipboard: undefined }, 'unsupported', []],
  ] as const)('%s', async (_name, overrides, outcome, calls) => {
    const deps = shareDeps({
      share: async () => {
        throw Object.assign(new Error('no'), { name: 'NotAllowedError' });
      },
      ...overrides,
    });
    if (!('writeClipboard' in overrides))
      deps.writeClipboard = async () => {
        deps.calls.push('clipboard');
      };
    expect(await shareChatMessage(base('text', { text: 'hello' }), 'T', deps)).toBe(outcome);
    expect(deps.calls).toEqual(calls);
  });

  it('refuses kinds that are not shared and fails on other sheet errors', async () => {
    expect(
      await shareChatMessage(base('template', { template: { title: 'x' } }), 'T', shareDeps()),
    ).toBe('notShareable');
    const broken = shareDeps({ share: async () => Promise.reject(new TypeError('bad data')) });
    await expect(shareChatMessage(base('text', { text: 'x' }), 'T', broken)).rejects.toThrow(
      'bad data',
    );
  });

  it('names a location by its title', async () => {
    const seen: ShareData[] = [];
    const deps = shareDeps({ share: async (data) => void seen.push(data) });
    await shareChatMessage(base('location', { location: { address: 'Main St' } }), 'T', deps);
    expect(seen[0]!.text).toBe('[位置] Main St');
  });
});

describe('card actions', () => {
  const card = base('template', { id: 'c1', template: { title: 'Offer' } });
  it.each([
    [{ type: 'url', url: 'javascript:alert(1)' }, null],
    [{ type: 'url', href: 'ftp://h/x' }, null],
    [{ type: 'url', url: 'https://h/x?a=1' }, 'https://h/x?a=1'],
  ])('opens %j as %s', async (action, opened) => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(await runCardAction(action, card, {})).toBe(true);
    if (opened) expect(open).toHaveBeenCalledWith(opened, '_blank', 'noopener,noreferrer');
    else expect(open).not.toHaveBeenCalled();
  });

  it.each([
    ['Agent', 'secretary', true],
    ['Robot', 'ai', true],
    ['Broadcast', 'customer', true],
    ['System', 'system', true],
    [undefined, 'me', true],
    ['Customer', 'customer', false],
    ['LineUser', 'customer', false],
    ['Channel', 'customer', false],
    [undefined, 'customer', false],
  ] as const)('a card of source %s (sender %s) is of the tenant: %s', (sourceType, sender, own) => {
    expect(isTenantSender(base('template', { sourceType, sender }))).toBe(own);
  });

  it("opens a customer's pexo address outside the page, never as a mini-app", async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const openMiniApp = vi.fn();
    const fromCustomer = base('template', { sender: 'customer', sourceType: 'Customer' });
    const action = { id: 'a9', type: 'pexo', url: 'https://pexo.example/app' };
    expect(await runCardAction(action, fromCustomer, { openMiniApp })).toBe(true);
    expect(openMiniApp).not.toHaveBeenCalled();
    expect(open).toHaveBeenCalledWith('https://pexo.example/app', '_blank', 'noopener,noreferrer');
  });

  it('opens pexo addresses as a temporary mini-app and leaves service codes alone', async () => {
    const openMiniApp = vi.fn();
    await runCardAction({ id: 'a9', type: 'pexo', url: 'https://pexo.example/app' }, card, {
      openMiniApp,
    });
    expect(openMiniApp).toHaveBeenCalledWith({
      id: 'template-pexo:c1:a9',
      title: 'Offer',
      url: 'https://pexo.example/app',
    });
    expect(await runCardAction({ code: 'EXECUTE_PROCESS_ACTION' }, card, { openMiniApp })).toBe(
      false,
    );
    const openRoom = vi.fn();
    await runCardAction({ code: 'OPEN_MERGE_DETAIL', data: '{"sourceRoomId":"old"}' }, card, {
      openRoom,
    });
    expect(openRoom).toHaveBeenCalledWith('old');
  });
});
