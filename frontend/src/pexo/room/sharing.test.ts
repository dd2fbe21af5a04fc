import { beforeEach, describe, expect, it } from 'vitest';
import type { ShareDeps } from '@/chat/actions/shareMessage';
import type { ChatMessage, ChatRoom } from '@/chat/chatTypes';
import type { PexoRoomAccess } from './roomAccess';
import { sharePexoPayload } from './sharePayload';
import {
  PICKER_CONTENT_REQUIRED,
  cancelSharePicker,
  createShareTargetPicker,
  openSharePicker,
  useSharePickerStore,
} from './shareTargetPicker';

const named = (name: string, message = name) => Object.assign(new Error(message), { name });

function shareDeps(overrides: Partial<ShareDeps> = {}) {
  const log: string[] = [];
  const deps: ShareDeps = {
    share: () => Promise.reject(named('NotAllowedError')),
    isShell: () => false,
    shellShare: (title, text) => {
      log.push(`shell:${title}:${text}`);
      return Promise.resolve();
    },
    writeClipboard: (text) => {
      log.push(`clip:${text}`);
      return Promise.resolve();
    },
    fileOf: () => Promise.resolve(undefined),
    ...overrides,
  };
  return { deps, log };
}

describe('sharing a payload', () => {
  it('falls through a refused sheet to the shell, with the address on its own line', async () => {
    const { deps, log } = shareDeps({ isShell: () => true });
    expect(
      await sharePexoPayload({ title: 'T', text: 'body', url: 'https://x.test' }, deps),
    ).toEqual({ code: 'Pexo.OK', data: true });
    expect(log).toEqual(['shell:T:body\nhttps://x.test']);
  });

  it.each([
    [' ', {}, { code: 'Pexo.InvalidParams', msg: 'shareMessage payload is invalid' }],
    [
      'hi',
      { share: () => Promise.reject(named('AbortError', 'Share canceled')) },
      { code: 'USER_CANCELLED', msg: 'Share canceled' },
    ],
    [
      'hi',
      { writeClipboard: undefined },
      { code: 'Pexo.NotSupport', msg: 'share is not supported' },
    ],
    [
      'hi',
      { share: () => Promise.reject(new Error('disk on fire')) },
      { code: 'Pexo.RequestFailed', msg: 'disk on fire' },
    ],
  ])('%j with %o', async (payload, overrides, expected) => {
    expect(
      await sharePexoPayload(payload, shareDeps(overrides as Partial<ShareDeps>).deps),
    ).toEqual(expected);
  });

  it('copies the text when there is no sheet and no shell', async () => {
    const { deps, log } = shareDeps({ share: undefined });
    await sharePexoPayload({ content: 'from content' }, deps);
    expect(log).toEqual(['clip:from content']);
  });
});

const here: ChatRoom = {
  id: 'r-here',
  roomType: 'SERVICES',
  status: 'my_serving',
  customerId: 'c1',
};
const other: ChatRoom = {
  id: 'r-other',
  roomType: 'PERSON',
  status: 'my_chat_room',
  customerId: 'c2',
  serviceNumberId: 'sn-2',
};
const robot: ChatRoom = { id: 'r-robot', roomType: 'SERVICES', status: 'robot_serving' };

function picker(pick = openSharePicker, sendStatus: ChatMessage['status'] = 'sent') {
  const sent: Array<{ roomId: string; type: string }> = [];
  const access = {
    rooms: () => [here, other, robot],
    send: (input) => {
      sent.push({ roomId: input.roomId, type: input.type });
      return Promise.resolve({ id: `m-${input.roomId}`, status: sendStatus } as ChatMessage);
    },
  } as Partial<PexoRoomAccess> as PexoRoomAccess;
  const share = createShareTargetPicker({
    room: () => here,
    access,
    forwardable: (room) => room.id !== 'r-robot',
    reloadRooms: () => Promise.resolve(),
    pick,
  });
  return { share, sent };
}

describe('the share target picker', () => {
  beforeEach(() => useSharePickerStore.setState({ request: null }));

  it.each([
    [{ roomId: 'r-other' }, { roomId: 'r-other', source: 'roomId' }],
    [
      { openId: 'c2', serviceNumberId: 'sn-2' },
      { roomId: 'r-other', source: 'openId' },
    ],
    [undefined, { roomId: 'r-here', source: 'current' }],
  ])('sends to the target %j', async (options, expected) => {
    const { share, sent } = picker();
    const result = await share('hello', options);
    expect(result).toEqual({
      code: 'Pexo.OK',
      data: { ...expected, messageType: 'text', messageId: `m-${expected.roomId}` },
    });
    expect(sent).toEqual([{ roomId: expected.roomId, type: 'text' }]);
  });

  it.each([[{ roomId: 'r-robot' }], [{ openId: 'c2', serviceNumberId: 'sn-other' }]])(
    'finds no forwardable room for %j',
    async (options) => {
      const { share, sent } = picker();
      expect(await share('hello', options)).toEqual({ code: 'Pexo.NotExistUser', data: false });
      expect(sent).toEqual([]);
    },
  );

  it('asks for content, and makes a card of a record with a title', async () => {
    const { share, sent } = picker();
    expect(await share({ url: 'x' }, 'all')).toEqual({
      code: 'Pexo.InvalidParams',
      msg: PICKER_CONTENT_REQUIRED,
    });
    await share(JSON.stringify({ title: 'Card' }), { roomId: 'r-other' });
    expect(sent).toEqual([{ roomId: 'r-other', type: 'template' }]);
  });

  it('sends to every room chosen, and a second picker closes the first', async () => {
    const { share, sent } = picker();
    const first = share({ text: 'one' }, 'text');
    await Promise.resolve();
    const second = share({ title: 'two' }, { type: 'template' });
    expect(await first).toEqual({ code: 'Pexo.Cancel', data: false });
    const request = useSharePickerStore.getState().request!;
    expect(request.message).toMatchObject({ type: 'template', text: 'two' });
    request.answer(['r-other', 'r-here']);
    expect(await second).toEqual({
      code: 'Pexo.OK',
      data: {
        roomId: 'r-other',
        roomIds: ['r-other', 'r-here'],
        messageType: 'template',
        messageIds: ['m-r-other', 'm-r-here'],
      },
    });
    expect(sent.map((entry) => entry.roomId)).toEqual(['r-other', 'r-here']);
    expect(useSharePickerStore.getState().request).toBeNull();
  });

  it('answers a closed window as cancelled and a failed send as failed', async () => {
    const { share } = picker();
    const open = share('hello', 'all');
    await Promise.resolve();
    cancelSharePicker('r-here');
    expect(await open).toEqual({ code: 'Pexo.Cancel', data: false });
    const failing = picker(openSharePicker, 'failed');
    const again = failing.share('hello', 'all');
    await Promise.resolve();
    useSharePickerStore.getState().request!.answer(['r-other']);
    expect(await again).toEqual({ code: 'Pexo.RequestFailed', msg: 'shareTargetPicker failed' });
  });
});
