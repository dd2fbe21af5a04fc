// The service flow against the in-process dev platform: claims that lose to a colleague, the
// takeover asked for by a send, handovers, ending and the appointed channel, checked in the
// room store, the local database and on the server.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { knownRoom } from '../stores/roomListStore';
import { loadRooms } from '../roomList/roomLoading';
import { refreshRoom, upsertRoomSnapshot } from '../roomList/roomUpdates';
import { resetChatStores } from '../roomList/scopeReset';
import { startRealtimeSync, stopRealtimeSync } from '../incoming/realtimeSync';
import { useWindowStore } from '../stores/windowStore';
import { whenChatIdle } from '../roomList/chatBackground';
import type { ChatRoom } from '../chatTypes';
import { sendToRoom } from '../composer/sendToRoom';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { installServiceFlow } from './installService';
import { runServiceCardAction } from './cardActions';
import { PENDING_PATCH_KEY } from './processCardPatch';
import { chatRepository } from '../chatRepository';
import {
  applyServiceCheck,
  cancelHandover,
  checkAndClaim,
  endService,
  startHandover,
  switchAppointChannel,
} from './serviceActions';
import { readOnlyNoticeOf } from '../windows/readOnlyNotice';
import { buildStopRequest, handoverButton } from './serviceRules';
import { currentMe } from './serviceScope';
import { cancelTakeover, confirmTakeover, useTakeoverStore } from './takeoverStore';

const devPlatform = withDevPlatform();
const OWNER_ACCOUNT = 'acc-demo-owner';
const DISTRIBUTING = 'room-svc-active-03';
const MINE = 'room-svc-active-01';
const OWNERS = 'room-svc-active-02';
const ROBOT = 'room-svc-robot-01';
const DONE = 'room-svc-done-01';
let platform: DevPlatform;
let shell: FakeShell;
let uninstall: () => void = () => undefined;

const serverRoom = async (roomId: string) =>
  (await control<Array<Record<string, unknown>>>(platform, 'chat/rooms')).find(
    (room) => room.id === roomId,
  )!;
const storedRoom = (roomId: string) =>
  shell.database!.raw(
    `SELECT session_status, agent_id, sponsor_id, is_transfer, transfer_reason, status FROM chat_rooms WHERE id = ?`,
    [roomId],
    SECRETARY_DB,
  )[0] as Record<string, unknown> | undefined;
const count = async (operation: string) => (await requestsOf(platform, operation)).length;
const asOwner = (operation: string, request: Record<string, unknown>) =>
  control<{ ok: boolean; msg?: string }>(platform, 'service/act', 'POST', {
    accountId: OWNER_ACCOUNT,
    operation,
    request,
  });
const room = (roomId: string) => knownRoom(roomId) as ChatRoom;

let disconnect: () => void = () => undefined;

/** Signed in with the secretary's own socket, so the platform's notices reach the page. */
async function signInWithSocket(): Promise<void> {
  await signIn(undefined, () => {
    const client = testSocketClient(platform);
    useSocketClientForTests(client);
    disconnect = () => client.disconnect();
  });
  await startSocketSession();
  await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
  startRealtimeSync();
}

async function signIn(mobile?: string, beforeLoad?: () => void): Promise<void> {
  shell = await signedInSecretary(platform, mobile);
  resetChatStores();
  beforeLoad?.();
  await loadRooms();
  await whenChatIdle();
  uninstall = installServiceFlow();
}

beforeEach(() => {
  platform = devPlatform();
});

afterEach(() => {
  stopRealtimeSync();
  disconnect();
  disconnect = () => undefined;
  cancelTakeover();
  uninstall();
});

describe('claiming and taking over', { timeout: 30000 }, () => {
  it('a room the owner claimed first refuses my claim and shows the owner, no retry', async () => {
    await signIn();
    await refreshRoom(DISTRIBUTING);
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      operationName: 'ServiceRoomCheck',
      times: 1,
      delayMs: 400,
      answerLate: true,
    });
    const claiming = checkAndClaim(DISTRIBUTING);
    expect(checkAndClaim(DISTRIBUTING)).toBe(claiming);
    await until(async () => (await count('ServiceRoomCheck')) === 1);
    expect((await asOwner('AgentStart', { roomId: DISTRIBUTING })).ok).toBe(true);
    const outcome = await claiming;
    expect(outcome).toEqual({ kind: 'refused', message: '該服務已由其他人員接手' });
    expect(room(DISTRIBUTING)).toMatchObject({
      sessionStatus: 'AgentActive',
      agentId: 'emp-demo-owner',
    });
    expect(await count('AgentStart')).toBe(1);
    expect(await count('ServiceRoomCheck')).toBe(2);
    expect((await serverRoom(DISTRIBUTING)).agentId).toBe('emp-demo-owner');
  });

  it('a distributing room is claimed on open and stored as mine', async () => {
    await signIn();
    await refreshRoom(DISTRIBUTING);
    expect(await checkAndClaim(DISTRIBUTING)).toEqual({ kind: 'claimed' });
    expect(room(DISTRIBUTING)).toMatchObject({
      status: 'my_serving',
      sessionStatus: 'AgentActive',
      agentId: 'emp-demo-agent',
      handover: { status: 'idle' },
    });
    expect(storedRoom(DISTRIBUTING)).toMatchObject({
      session_status: 'AgentActive',
      agent_id: 'emp-demo-agent',
    });
  });

  it('claims the open active room once when snapshots say it is distributed again', async () => {
    await signIn();
    const opened = (await refreshRoom(DISTRIBUTING))!;
    useWindowStore.setState({ openRoomIds: [DISTRIBUTING], activeRoomId: DISTRIBUTING });
    upsertRoomSnapshot({ ...opened, sessionStatus: 'RobotActive' });
    upsertRoomSnapshot({ ...opened, sessionStatus: 'DistributeActive', agentId: undefined });
    upsertRoomSnapshot({ ...opened, sessionStatus: 'DistributeActive', name: '改名' });
    await until(() => room(DISTRIBUTING).agentId === 'emp-demo-agent');
    await whenChatIdle();
    expect(await count('AgentStart')).toBe(1);
    expect(room(DISTRIBUTING).sessionStatus).toBe('AgentActive');
  });

  it('a send into a robot room asks first, then delivers once', async () => {
    await signIn();
    await refreshRoom(ROBOT);
    const sending = sendToRoom(ROBOT, { text: '您好，我來協助您' });
    await until(() => useTakeoverStore.getState().request !== null);
    expect(useTakeoverStore.getState().request).toEqual({ roomId: ROBOT, kind: 'robot' });
    expect(await count('SendMessage')).toBe(0);
    const confirming = confirmTakeover();
    void confirmTakeover();
    await confirming;
    expect(await sending).toBe('sent');
    expect(await count('TransferRobotMake')).toBe(1);
    expect(await count('SendMessage')).toBe(1);
    expect(room(ROBOT)).toMatchObject({ sessionStatus: 'AgentActive', agentId: 'emp-demo-agent' });
    expect((await serverRoom(ROBOT)).sessionStatus).toBe('AgentActive');
  });

  it('a cancelled takeover sends nothing', async () => {
    await signIn();
    await refreshRoom(OWNERS);
    const sending = sendToRoom(OWNERS, { text: 'hello' });
    await until(() => useTakeoverStore.getState().request !== null);
    expect(useTakeoverStore.getState().request?.kind).toBe('agent');
    cancelTakeover();
    expect(await sending).toBe('takeover');
    expect(await count('SendMessage')).toBe(0);
    expect(await count('TransferMake')).toBe(0);
  });

  it('the owner writes into a secretary’s room without taking it over', async () => {
    await signIn('912345678');
    await refreshRoom(MINE);
    expect(await sendToRoom(MINE, { text: '我來看看' })).toBe('sent');
    expect(await count('SendMessage')).toBe(1);
    expect(await count('TransferMake')).toBe(0);
    expect((await serverRoom(MINE)).agentId).toBe('emp-demo-agent');
  });
});

describe('handover, ending and the channel', { timeout: 30000 }, () => {
  it('a handover started and cancelled leaves no sponsor or transfer anywhere', async () => {
    await signIn();
    await refreshRoom(MINE);
    await startHandover(MINE, 'must_leave', '');
    expect(room(MINE)).toMatchObject({
      isTransfer: true,
      sponsorId: 'emp-demo-agent',
      transferReason: 'must_leave',
      handover: { status: 'waiting', reason: '我有事必須離席' },
    });
    expect((await serverRoom(MINE)).isTransfer).toBe(true);
    await cancelHandover(MINE);
    expect(room(MINE)).toMatchObject({ isTransfer: false, handover: { status: 'idle' } });
    expect(room(MINE).sponsorId).toBeUndefined();
    expect(storedRoom(MINE)).toMatchObject({
      sponsor_id: null,
      is_transfer: 0,
      transfer_reason: null,
    });
    const server = await serverRoom(MINE);
    expect(server.isTransfer).toBe(false);
    expect(server.sponsorId).toBeNull();
  });

  it('a colleague accepting my handover shows who continued, with no cancel left', async () => {
    await signInWithSocket();
    try {
      await refreshRoom(MINE);
      await startHandover(MINE, 'must_leave', '');
      expect(handoverButton(room(MINE), currentMe())).toEqual({ kind: 'cancel' });
      expect((await asOwner('TransferComplete', { roomId: MINE })).ok).toBe(true);
      await until(() => room(MINE).handover?.status === 'accepted');
      expect(room(MINE)).toMatchObject({ isTransfer: false, agentId: 'emp-demo-owner' });
      expect(handoverButton(room(MINE), currentMe())).toEqual({
        kind: 'accepted',
        label: '示範擁有',
      });
    } finally {
      stopRealtimeSync();
    }
  });

  it('Session notices show in the list as they come, a distributed one over my service too', async () => {
    await signInWithSocket();
    const notice = (status: string, sessionId: string, agentId: string | null) => ({
      name: 'Lumo.Notice',
      code: 'Session',
      event: status,
      tenantId: 'tenant-demo',
      content: { roomId: MINE, status, sessionId, agentId },
    });
    try {
      await refreshRoom(MINE);
      expect(room(MINE)).toMatchObject({ sessionStatus: 'AgentActive', agentId: 'emp-demo-agent' });
      await control(platform, 'socket/push', 'POST', {
        accountId: 'acc-demo-agent',
        payloads: [
          notice('DistributeActive', 'session-again', null),
          notice('AgentActive', 'session-owner', 'emp-demo-owner'),
          notice('DistributeActive', 'session-last', null),
        ],
      });
      await until(() => room(MINE).sessionId === 'session-last', 20000);
      expect(room(MINE).sessionStatus).toBe('DistributeActive');
      expect(room(MINE).agentId).toBeUndefined();
      expect(storedRoom(MINE)).toMatchObject({
        session_status: 'DistributeActive',
        agent_id: null,
      });
    } finally {
      stopRealtimeSync();
    }
  });

  it('Session notices that come together fetch each room wanting a snapshot once', async () => {
    await signInWithSocket();
    const sql = (text: string, params: unknown[] = []) =>
      shell.database!.raw(text, params, SECRETARY_DB);
    await refreshRoom(MINE);
    const wanting: Array<[string, string]> = [
      [OWNERS, 'UPDATE chat_rooms SET name = id WHERE id = ?'],
      [DISTRIBUTING, "UPDATE chat_rooms SET name = '未知客戶' WHERE id = ?"],
      [DONE, "UPDATE chat_rooms SET room_type = '' WHERE id = ?"],
      [ROBOT, 'DELETE FROM chat_rooms WHERE id = ?'],
    ];
    for (const [roomId, change] of wanting) {
      await refreshRoom(roomId);
      sql(change, [roomId]);
    }
    await control(platform, 'requests', 'DELETE');
    const ids = [MINE, ...wanting.map(([roomId]) => roomId)];
    const payloads = [1, 2].flatMap((turn) =>
      ids.map((roomId) => ({
        name: 'Lumo.Notice',
        code: 'Session',
        event: 'AgentActive',
        tenantId: 'tenant-demo',
        content: { roomId, status: 'AgentActive', sessionId: `s-${turn}-${roomId}` },
      })),
    );
    try {
      await control(platform, 'socket/push', 'POST', { accountId: 'acc-demo-agent', payloads });
      await until(() => ids.every((id) => knownRoom(id)?.sessionId === `s-2-${id}`), 20000);
      // a request asks one room or several, each under its own variable
      const fetched = (await requestsOf(platform, 'RoomItem')).flatMap((entry) =>
        Object.values(entry.variables ?? {}).map(
          (request) => (request as { roomId?: string }).roomId,
        ),
      );
      expect([...fetched].sort()).toEqual(wanting.map(([roomId]) => roomId).sort());
      for (const roomId of ids) {
        expect(
          sql('SELECT name, room_type, session_id FROM chat_rooms WHERE id = ?', [roomId])[0],
        ).toEqual({
          name: (await serverRoom(roomId)).name,
          room_type: expect.any(String),
          session_id: `s-2-${roomId}`,
        });
      }
    } finally {
      stopRealtimeSync();
    }
  });

  it('a refused handover changes nothing locally', async () => {
    await signIn();
    await refreshRoom(OWNERS);
    await expect(startHandover(OWNERS, 'too_busy', '')).rejects.toThrow('僅服務人員可發起換手');
    expect(room(OWNERS).isTransfer).toBeFalsy();
    expect(room(OWNERS).handover?.status ?? 'idle').toBe('idle');
  });

  it('ending sends the labels, note and reminder and stores the room completed', async () => {
    await signIn();
    await refreshRoom(MINE);
    const request = buildStopRequest(room(MINE), {
      note: '已回覆',
      reminder: '明天回訪',
      remindTime: 1790000000000,
      tags: [{ id: 'end-seed-回訪', name: '回訪' }],
      oldTags: [],
    })!;
    await endService(request);
    const stops = (await serverRoom(MINE)).stops as Array<Record<string, unknown>>;
    expect(stops).toEqual([
      expect.objectContaining({
        contactDescription: { description: '已回覆' },
        todo: { title: '明天回訪', remindTime: 1790000000000 },
        labelOperations: expect.objectContaining({ currentBindLabels: [{ labelName: '回訪' }] }),
      }),
    ]);
    expect(room(MINE)).toMatchObject({ status: 'completed', sessionStatus: 'AgentStop' });
    expect(room(MINE).agentId).toBeUndefined();
    expect(storedRoom(MINE)).toMatchObject({
      status: 'completed',
      session_status: 'AgentStop',
      agent_id: null,
    });
  });

  it('an ended Facebook service with its channel gone is read-only until switched', async () => {
    await signIn();
    await control(platform, 'service/room', 'POST', {
      roomId: DONE,
      appointChannel: 'facebook',
      channels: [
        { channel: 'facebook', isAvailable: false },
        { channel: 'line', isAvailable: true },
      ],
    });
    await refreshRoom(DONE);
    await applyServiceCheck(DONE);
    expect(readOnlyNoticeOf(room(DONE))).toBe('facebookExpired');
    await expect(switchAppointChannel(DONE, 'facebook')).rejects.toThrow();
    await switchAppointChannel(DONE, 'line');
    expect(room(DONE).serviceRoomCheckData?.lastSession?.appointChannel).toBe('line');
    expect(readOnlyNoticeOf(room(DONE))).toBeNull();
  });

  it('a card answer that comes before its card is applied when the card arrives', async () => {
    await signIn();
    await control(platform, 'service/act', 'POST', {
      accountId: OWNER_ACCOUNT,
      operation: 'TransferStart',
      request: { roomId: OWNERS, reason: 'too_busy' },
    });
    const card = {
      id: 'card-msg-1',
      roomId: 'room-demo-members',
      sender: 'system' as const,
      type: 'template' as const,
      text: '',
      createdAt: Date.now(),
      status: 'sent' as const,
      structuredContent: {
        type: 'Process',
        text: JSON.stringify({ event: 'TransferStart', status: 'Start', roomId: OWNERS }),
      },
    };
    const handled = await runServiceCardAction(card, {
      code: 'EXECUTE_PROCESS_ACTION',
      data: { postbackData: JSON.stringify({ roomId: OWNERS, processCardId: 'pc-1' }) },
    });
    expect(handled).toBe(true);
    expect(JSON.parse(localStorage.getItem(PENDING_PATCH_KEY)!)).toEqual({
      'card-msg-1': expect.objectContaining({ status: 'Complete', acceptorId: 'emp-demo-agent' }),
    });
    expect((await serverRoom(OWNERS)).agentId).toBe('emp-demo-agent');
    await chatRepository().messages.saveIncomingMessage(card);
    const [row] = shell.database!.raw(
      'SELECT content, status FROM messages WHERE id = ?',
      ['card-msg-1'],
      SECRETARY_DB,
    ) as Array<{ content: string; status: string }>;
    expect(row!.status).toBe('Complete');
    expect(JSON.parse(JSON.parse(row!.content).text)).toMatchObject({
      status: 'Complete',
      processCardId: 'pc-1',
      acceptorId: 'emp-demo-agent',
      displayStatus: 'complete',
    });
    expect(localStorage.getItem(PENDING_PATCH_KEY)).toBeNull();
  });

  it('a failed card action changes nothing and keeps nothing', async () => {
    await signIn();
    const card = {
      id: 'card-msg-2',
      roomId: 'room-demo-members',
      sender: 'system' as const,
      type: 'template' as const,
      text: '',
      createdAt: Date.now(),
      status: 'sent' as const,
    };
    await runServiceCardAction(card, {
      code: 'EXECUTE_PROCESS_ACTION',
      data: { postbackData: JSON.stringify({ roomId: OWNERS }) },
    });
    expect(localStorage.getItem(PENDING_PATCH_KEY)).toBeNull();
    expect(await runServiceCardAction(card, { code: 'OPEN_MERGE_DETAIL' })).toBe(false);
  });
});
