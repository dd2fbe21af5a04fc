// A send whose echo (the real-time push of the sent message) reaches the room's open window
// before the send's answer, against the in-process dev platform: the window shows one bubble all
// along, the echo in place of the local one, and the answer or the time-out later changes nothing.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { previewOf } from '../local/roomStatements';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { whenChatIdle } from '../roomList/chatBackground';
import { useRoomListStore } from '../stores/roomListStore';
import { closeWindow } from '../stores/windowStore';
import { roomMessagesOf, useRoomMessagesStore } from '../stores/roomMessagesStore';
import { openWindow, whenWindowsSettled } from '../windows/windowActions';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { lateAnswerOf, sendLimits, sendMessage } from './sendMessage';

const devPlatform = withDevPlatform();
const ROOM = 'room-svc-active-03';
let platform: DevPlatform;
let shell: FakeShell;
let disconnect: () => void = () => undefined;
let stopRecording: () => void = () => undefined;
/** Every state of the room's list and of its row while a test runs. */
let lists: Array<Array<{ id: string; status?: string }>> = [];
let failedMarks: boolean[] = [];

const rows = (sql: string, params: unknown[]) => shell.database!.raw(sql, params, SECRETARY_DB);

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
  await openWindow(ROOM);
  await whenWindowsSettled();
  await until(async () => (await socketLog(platform, 'chat:room:join')).length > 0);
  lists = [];
  failedMarks = [];
  const stopMessages = useRoomMessagesStore.subscribe((state) => {
    const list = (state.messagesByRoom[ROOM] ?? []).filter((m) => m.sender === 'me');
    lists.push(list.map(({ id, status }) => ({ id, status })));
  });
  const stopRooms = useRoomListStore.subscribe((state) =>
    failedMarks.push(Boolean(state.roomSnapshotsById[ROOM]?.hasFailed)),
  );
  stopRecording = () => {
    stopMessages();
    stopRooms();
  };
}, 30000);

afterEach(() => {
  stopRecording();
  closeWindow(ROOM);
  disconnect();
  sendLimits.timeoutMs = 15000;
});

describe('an echo before the answer', { timeout: 30000 }, () => {
  it.each<[string, { answerAfterMs: number; limitMs: number }]>([
    ['the answer within the limit', { answerAfterMs: 3000, limitMs: 10000 }],
    ['the answer after the limit', { answerAfterMs: 6000, limitMs: 3000 }],
  ])('takes the bubble at once, with %s', async (_name, { answerAfterMs, limitMs }) => {
    const ownBefore = roomMessagesOf(ROOM).filter((m) => m.sender === 'me').length;
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      operationName: 'SendMessage',
      times: 1,
      delayMs: answerAfterMs,
      answerLate: true,
    });
    sendLimits.timeoutMs = limitMs;
    let answered = false;
    const text = `echo first ${limitMs}`;
    const run = sendMessage({ roomId: ROOM, type: 'text', text }).finally(() => (answered = true));
    const bubble = roomMessagesOf(ROOM).find((m) => m.status === 'sending')!;
    expect(bubble.id).toMatch(/^local-/);
    // the echo reaches the window while the send still waits for its answer
    await until(() => roomMessagesOf(ROOM).some((m) => m.text === text && !/^local-/.test(m.id)));
    expect(answered).toBe(false);
    const echo = roomMessagesOf(ROOM).find((m) => m.text === text)!;
    expect(roomMessagesOf(ROOM).filter((m) => m.sender === 'me')).toHaveLength(ownBefore + 1);

    const sent = await run;
    expect(sent).toMatchObject({ id: echo.id, text });
    expect(sent!.status).not.toBe('failed');
    await until(() => !lateAnswerOf(bubble.id), 10000);
    await whenChatIdle();

    const own = roomMessagesOf(ROOM).filter((m) => m.sender === 'me');
    expect(own.map((m) => m.id).slice(ownBefore)).toEqual([echo.id]);
    expect(own.at(-1)!.status).not.toBe('failed');
    // never both bubbles, never the failed mark
    expect(lists.filter((list) => list.length > ownBefore + 1)).toEqual([]);
    expect(lists.flat().filter((m) => m.status === 'failed')).toEqual([]);
    expect(failedMarks.filter(Boolean)).toEqual([]);
    expect(useRoomListStore.getState().roomSnapshotsById[ROOM]!.lastMessage).toBe(
      previewOf(own.at(-1)!),
    );
    expect(rows('SELECT id FROM messages WHERE id = ?', [echo.id])).toHaveLength(1);
    expect(rows("SELECT id FROM messages WHERE id LIKE 'local-%'", [])).toEqual([]);
  });
});
