// Sends through the store against the in-process dev platform: the bubble's life from "sending"
// to the server's message or the failed mark, echoes that come first, late answers and resends.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { chatRepository } from '../chatRepository';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { useRoomListStore } from '../stores/roomListStore';
import { whenChatIdle } from '../roomList/chatBackground';
import type { ChatMessage } from '../chatTypes';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { resendMessage } from './resendMessage';
import { putRoomMessage, roomMessagesOf } from '../stores/roomMessagesStore';
import { ROOM_MERGED } from './sendErrors';
import { lateAnswerOf, sendLimits, sendMessage } from './sendMessage';

const devPlatform = withDevPlatform();
const ROOM = 'room-svc-active-02';
let platform: DevPlatform;
let shell: FakeShell;
let stopWindow: () => void = () => undefined;
let disconnect: () => void = () => undefined;

const roomState = () => useRoomListStore.getState().roomSnapshotsById[ROOM]!;
const stored = (id: string) =>
  shell.database!.raw(`SELECT id, status FROM messages WHERE id = ?`, [id], SECRETARY_DB);
const sends = async () => (await requestsOf(platform, 'SendMessage')).length;
const slowSend = (delayMs: number, answerLate = false) =>
  control(platform, 'failures', 'POST', {
    kind: 'slow',
    operationName: 'SendMessage',
    times: 1,
    delayMs,
    answerLate,
  });

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInSecretary(platform);
  resetChatStores();
  const client = testSocketClient(platform);
  useSocketClientForTests(client);
  disconnect = () => client.disconnect();
  await loadRooms();
  await whenChatIdle();
  await startSocketSession();
  await until(() => client.getConnectionState() === 'connected');
  await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
  // the open window: delivered messages join the room's list
  stopWindow = chatRepository().subscribeRoomMessages(ROOM, (messages) =>
    messages.forEach(putRoomMessage),
  );
  sendLimits.timeoutMs = 300;
}, 30000);

afterEach(() => {
  stopWindow();
  disconnect();
  sendLimits.timeoutMs = 15000;
});

describe('the optimistic send', { timeout: 30000 }, () => {
  it('shows the bubble at once and gives it the server id, one SendMessage and one row', async () => {
    const run = sendMessage({ roomId: ROOM, type: 'text', text: 'hello there' });
    const [local] = roomMessagesOf(ROOM);
    expect(local).toMatchObject({ status: 'sending', sender: 'me', text: 'hello there' });
    expect(local!.id).toMatch(new RegExp(`^local-${ROOM}-\\d+-[0-9a-z]{6}$`));
    expect(roomState()).toMatchObject({
      isRead: true,
      unreadCount: 0,
      lastReadMessageId: local!.id,
    });
    const sent = await run;
    expect(sent!.id).not.toBe(local!.id);
    await until(() =>
      roomMessagesOf(ROOM).some((m) => m.id === sent!.id && m.status !== 'sending'),
    );
    expect(roomMessagesOf(ROOM).map((m) => m.id)).toEqual([sent!.id]);
    expect(await sends()).toBe(1);
    expect(stored(sent!.id)).toHaveLength(1);
    expect(roomState().hasFailed).toBeFalsy();
  });

  it('ignores blank text', async () => {
    expect(await sendMessage({ roomId: ROOM, type: 'text', text: '  \n ' })).toBeNull();
    expect(roomMessagesOf(ROOM)).toEqual([]);
    expect(await sends()).toBe(0);
  });

  it('marks a send past the limit failed, then lets its late answer replace the bubble', async () => {
    await slowSend(900);
    const failed = await sendMessage({ roomId: ROOM, type: 'text', text: 'slow one' });
    expect(failed).toMatchObject({ status: 'failed', text: 'slow one' });
    expect(roomState()).toMatchObject({ hasFailed: true, lastMessage: '發送失敗' });
    await until(() => roomState().hasFailed === false, 5000);
    const list = roomMessagesOf(ROOM);
    expect(list).toHaveLength(1);
    expect(list[0]!.status).not.toBe('failed');
    expect(list[0]!.id).not.toBe(failed!.id);
    expect(stored(list[0]!.id)).toHaveLength(1);
    expect(await sends()).toBe(1);
  });

  it('gives a failed media send the delivered copy when its echo came first', async () => {
    await slowSend(900, true);
    const attachment = {
      fileId: 'file-echo-1',
      fileName: 'a.png',
      fileSize: 10,
      mimeType: 'image/png',
    };
    const run = sendMessage({ roomId: ROOM, type: 'image', text: '', attachment });
    const bubble = roomMessagesOf(ROOM).find((m) => m.status === 'sending')!;
    const result = await run;
    const list = roomMessagesOf(ROOM);
    expect(list).toHaveLength(1);
    expect(result!.id).toBe(list[0]!.id);
    expect(list[0]).toMatchObject({ sender: 'me', type: 'image' });
    expect(list[0]!.attachment?.fileId).toBe('file-echo-1');
    expect(list[0]!.id).not.toMatch(/^local-/);
    expect(roomState().hasFailed).toBe(false);
    // the late answer names the same message: still one copy
    await until(async () => stored(list[0]!.id).length === 1, 5000);
    await until(() => !lateAnswerOf(bubble.id), 5000);
    expect(roomMessagesOf(ROOM).map((m) => m.id)).toEqual([list[0]!.id]);
  });

  it('gives a failed text send its echo, and a second send of the same text its own echo', async () => {
    const first = await sendMessage({ roomId: ROOM, type: 'text', text: 'same  words' });
    expect(first!.status).not.toBe('failed');
    await slowSend(900, true);
    const run = sendMessage({ roomId: ROOM, type: 'text', text: 'same words ' });
    const bubble = roomMessagesOf(ROOM).find((m) => m.status === 'sending')!;
    const second = await run;
    expect(second).toMatchObject({ sender: 'me', text: 'same words ' });
    expect(second!.status).not.toBe('failed');
    expect(second!.id).not.toBe(first!.id);
    expect(second!.id).not.toMatch(/^local-/);
    expect(roomState().hasFailed).toBe(false);
    // its late answer names the echo: still one copy of each
    await until(() => !lateAnswerOf(bubble.id), 5000);
    expect(roomMessagesOf(ROOM).map((m) => m.id)).toEqual([first!.id, second!.id]);
    expect(await sends()).toBe(2);
  });

  it('stores the answer of a send whose echo was stored first', async () => {
    await slowSend(150, true);
    sendLimits.timeoutMs = 5000;
    const sent = await sendMessage({ roomId: ROOM, type: 'text', text: 'echo first' });
    expect(sent!.status).not.toBe('failed');
    expect(roomMessagesOf(ROOM).map((m) => m.id)).toEqual([sent!.id]);
    expect(stored(sent!.id)).toHaveLength(1);
  });

  it('raises a merged room after marking the bubble failed', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'SendMessage',
      times: 1,
      msg: 'merged',
      code: ROOM_MERGED,
    });
    await expect(sendMessage({ roomId: ROOM, type: 'text', text: 'x' })).rejects.toMatchObject({
      code: ROOM_MERGED,
    });
    expect(roomMessagesOf(ROOM).find((m) => m.id.startsWith('local-'))?.status).toBe('failed');
  });
});

describe('resending', { timeout: 30000 }, () => {
  it('sends a failed message again under its id, once at a time', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'errors',
      operationName: 'SendMessage',
      times: 1,
    });
    const failed = (await sendMessage({ roomId: ROOM, type: 'text', text: ' again ' }))!;
    expect(failed.status).toBe('failed');
    const [first, second] = [resendMessage(failed), resendMessage(failed)];
    expect(await second).toBeNull();
    const sent = (await first)!;
    const [request] = (await requestsOf(platform, 'SendMessage')).slice(-1);
    expect((request!.variables!.request as { id?: string }).id).toBe(failed.id);
    expect(sent.id).toBe(failed.id);
    expect(await sends()).toBe(2);
    expect(roomMessagesOf(ROOM).map((m) => [m.id, m.status])).toEqual([[failed.id, 'sent']]);
    expect(roomState().hasFailed).toBe(false);
  });

  it('sends nothing again while the first send is still answering: its late answer is the message', async () => {
    await slowSend(900);
    const failed = (await sendMessage({ roomId: ROOM, type: 'text', text: 'late one' }))!;
    expect(failed.status).toBe('failed');
    const sent = (await resendMessage(failed))!;
    expect(sent.status).not.toBe('failed');
    expect(sent.id).not.toBe(failed.id);
    expect(await sends()).toBe(1);
    expect(roomMessagesOf(ROOM).map((m) => m.id)).toEqual([sent.id]);
    expect(roomState().hasFailed).toBe(false);
  });

  it('sends nothing again when the echo of the failed send came after it failed', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'errors',
      operationName: 'SendMessage',
      times: 1,
    });
    const failed = (await sendMessage({ roomId: ROOM, type: 'text', text: 'echoed late' }))!;
    expect(failed.status).toBe('failed');
    // the platform stored it after all: its echo arrives now
    const echo = { ...failed, id: 'srv-echoed-late', status: 'sent' as const };
    putRoomMessage(echo);
    expect(await resendMessage(failed)).toMatchObject({ id: echo.id });
    expect(await sends()).toBe(1);
    expect(roomMessagesOf(ROOM).map((m) => m.id)).toEqual([echo.id]);
    expect(roomState().hasFailed).toBe(false);
  });

  it.each<[string, Partial<ChatMessage>]>([
    ['blank text', { type: 'text', text: '  ' }],
    ['an image known only by a blob URL', { type: 'image', attachment: { fileUrl: 'blob:x' } }],
    ['a sticker', { type: 'sticker', attachment: { stickerId: 's', packageId: 'p' } }],
  ])('refuses %s', async (_name, fields) => {
    const message = {
      id: 'm1',
      roomId: ROOM,
      sender: 'me',
      text: '',
      createdAt: 1,
      status: 'failed',
      type: 'text',
      ...fields,
    } as ChatMessage;
    await expect(resendMessage(message)).rejects.toThrow('原消息内容不可重发，请重新发送');
  });

  it('answers "重发失败" when the resend fails too', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'errors',
      operationName: 'SendMessage',
      times: 2,
      msg: '',
    });
    const failed = (await sendMessage({ roomId: ROOM, type: 'text', text: 'twice' }))!;
    await expect(resendMessage(failed)).rejects.toThrow('重发失败');
    expect(roomState().hasFailed).toBe(true);
  });
});
