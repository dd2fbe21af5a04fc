// The chat facade against the in-process dev platform, signed in as the demo secretary.
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { ChatRepository, lineGroupCursorKey } from './chatRepository';
import { SECRETARY_DB, signedInSecretary } from './testSupport';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const HISTORY = 'room-svc-history';

const rows = (sql: string) => shell.database!.raw(sql, [], SECRETARY_DB);

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInSecretary(platform);
}, 30000);

describe('message pages', { timeout: 30000 }, () => {
  it('pages back from the oldest message 500: the server is asked below 501, the anchor comes once', async () => {
    await control(platform, 'chat/reseed', 'POST', { historyMessages: 599 });
    const chat = new ChatRepository();
    await chat.fetchRoomSnapshot(HISTORY);
    const latest = await chat.listRoomMessages(HISTORY);
    expect(latest.map((m) => m.sequence)).toEqual(Array.from({ length: 100 }, (_, i) => 500 + i));
    const older = await chat.listRoomMessages(HISTORY, { sequence: 500 });
    const asked = await requestsOf(platform, 'getLessThanSquenceMessages');
    expect(asked.map((r) => (r.variables?.request as { sequence: number }).sequence)).toEqual([
      2147483647, 501,
    ]);
    const ids = older.map((m) => m.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(older.filter((m) => m.sequence === 500)).toHaveLength(1);
    expect(older[0]?.sequence).toBe(401);
    expect(
      rows(
        `SELECT COUNT(*) AS n FROM messages WHERE room_id = '${HISTORY}' AND tenant_id = 'tenant-demo'`,
      ),
    ).toEqual([{ n: 199 }]);
  });

  it('fills the hole that messages shown but never stored left under the newest page', async () => {
    await control(platform, 'chat/reseed', 'POST', { historyMessages: 599 });
    const chat = new ChatRepository();
    await chat.fetchRoomSnapshot(HISTORY);
    await chat.listRoomMessages(HISTORY, { pageSize: 599 });
    rows(`DELETE FROM messages WHERE room_id = '${HISTORY}' AND sequence BETWEEN 300 AND 579`);
    const latest = await chat.listRoomMessages(HISTORY);
    const sequences = latest.map((m) => m.sequence);
    expect(sequences).toEqual(Array.from({ length: 300 }, (_, i) => 300 + i));
    expect(rows(`SELECT COUNT(*) AS n FROM messages WHERE room_id = '${HISTORY}'`)).toEqual([
      { n: 599 },
    ]);
  });

  it('pages back without skipping a hole in the stored history below the anchor', async () => {
    await control(platform, 'chat/reseed', 'POST', { historyMessages: 599 });
    const chat = new ChatRepository();
    await chat.fetchRoomSnapshot(HISTORY);
    await chat.listRoomMessages(HISTORY, { pageSize: 599 });
    rows(`DELETE FROM messages WHERE room_id = '${HISTORY}' AND sequence BETWEEN 300 AND 450`);
    const older = await chat.listRoomMessages(HISTORY, { sequence: 500 });
    expect(older.map((m) => m.sequence)).toEqual(Array.from({ length: 100 }, (_, i) => 401 + i));
    const next = await chat.listRoomMessages(HISTORY, { sequence: 401 });
    expect(next.map((m) => m.sequence)).toEqual(Array.from({ length: 100 }, (_, i) => 302 + i));
  });

  it('does not store a server stop event that repeats the stop message shown locally', async () => {
    const chat = new ChatRepository();
    await chat.fetchRoomSnapshot(HISTORY);
    const now = Date.now();
    const stop = {
      eventName: 'AgentStop',
      agentName: '示範秘書',
      serviceTime: now - 65000,
      endTime: now,
    };
    await chat.messages.saveIncomingMessage({
      id: 'local-stop',
      roomId: HISTORY,
      sender: 'system',
      type: 'event',
      text: '示範秘書結束服務 服務時長 01:05',
      event: { eventName: 'AgentStop', text: '示範秘書結束服務 服務時長 01:05' },
      structuredContent: stop,
      createdAt: now,
      status: 'sent',
    });
    await control(platform, 'chat/messages', 'POST', {
      roomId: HISTORY,
      message: {
        id: 'server-stop',
        type: 'Event',
        sourceType: 'System',
        sendTime: now + 2000,
        content: { ...stop, endTime: now + 2000 },
      },
    });
    await chat.listRoomMessages(HISTORY);
    expect(rows("SELECT id FROM messages WHERE id IN ('local-stop', 'server-stop')")).toEqual([
      { id: 'local-stop' },
    ]);
  });

  it('answers the local page when the server fails, and raises its text when there is none', async () => {
    const chat = new ChatRepository();
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'getLessThanSquenceMessages',
      msg: '',
    });
    await expect(chat.listRoomMessages(HISTORY)).rejects.toThrow('获取聊天室讯息失败');
    await chat.messages.saveIncomingMessage({
      id: 'kept',
      roomId: HISTORY,
      sender: 'customer',
      type: 'text',
      text: 'x',
      createdAt: 1,
      status: 'sent',
    });
    expect((await chat.listRoomMessages(HISTORY)).map((m) => m.id)).toEqual(['kept']);
  });
});

describe('server failures', { timeout: 30000 }, () => {
  const chat = () => new ChatRepository();
  it.each([
    ['EndRoomList', () => chat().fetchDoneRooms(0), '获取聊天室列表失败'],
    ['RobotRoomList', () => chat().fetchRobotRooms(0), '获取机器人聊天室列表失败'],
    ['WeightSyncRoomList', () => chat().fetchProcessingRooms({ weight: 0 }), '同步聊天室列表失败'],
    ['RoomItem', () => chat().remote.roomItem('room-x'), '获取聊天室 room-x 失败'],
    [
      'SendMessage',
      () => chat().sendMessage({ roomId: HISTORY, type: 'text', text: 'x' }),
      '发送讯息失败',
    ],
    ['ReadMessage', () => chat().markRoomAsRead(HISTORY), '標記已讀失敗'],
  ])('%s fails with its text', async (operationName, run, text) => {
    await control(platform, 'failures', 'POST', { kind: 'refusal', operationName, msg: '' });
    await expect(run()).rejects.toThrow(text);
  });
});

describe('room snapshots', { timeout: 30000 }, () => {
  const activeRoom = (i: number) => `room-svc-active-${String(i).padStart(2, '0')}`;
  /** The rooms each RoomItem request asked, one list per request. */
  const askedPerRequest = async () =>
    (await requestsOf(platform, 'RoomItem')).map((entry) =>
      Object.values(entry.variables ?? {}).map(
        (request) => (request as { roomId?: string }).roomId,
      ),
    );
  const storedNames = (ids: readonly string[]) =>
    shell
      .database!.raw(
        `SELECT id, name FROM chat_rooms WHERE id IN (${ids.map(() => '?').join(', ')})`,
        [...ids],
        SECRETARY_DB,
      )
      .map((row) => [row.id, row.name]);

  it.each([
    ['one room', 1, 1],
    ['a request of many', 50, 1],
    ['more than a request holds', 120, 3],
  ])(
    '%s: each room is asked once, in %s request(s), and stored',
    async (_case, count, requests) => {
      await control(platform, 'chat/reseed', 'POST', { perFamily: 120 });
      await control(platform, 'requests', 'DELETE');
      const ids = Array.from({ length: count }, (_, i) => activeRoom(i + 1));
      const rooms = await new ChatRepository().fetchRoomSnapshots(ids);
      expect(rooms.map((room) => room?.id)).toEqual(ids);
      const asked = await askedPerRequest();
      expect(asked).toHaveLength(requests);
      expect(asked.flat().sort()).toEqual([...ids].sort());
      expect(storedNames(ids).sort()).toEqual(
        ids.map((id, i) => [id, `服務客戶 ${String(i + 1).padStart(2, '0')}`]).sort(),
      );
    },
  );

  it('a room the server refuses among others loses only its own snapshot', async () => {
    const ids = [activeRoom(1), 'room-gone', activeRoom(2)];
    const rooms = await new ChatRepository().fetchRoomSnapshots(ids);
    expect(rooms.map((room) => room?.id ?? null)).toEqual([activeRoom(1), null, activeRoom(2)]);
    expect(await askedPerRequest()).toHaveLength(1);
    expect(
      storedNames(ids)
        .map(([id]) => id)
        .sort(),
    ).toEqual([activeRoom(1), activeRoom(2)]);
  });

  it('a request that fails as a whole is asked again one room at a time', async () => {
    await control(platform, 'requests', 'DELETE');
    await control(platform, 'failures', 'POST', {
      kind: 'errors',
      operationName: 'RoomItem',
      times: 1,
    });
    const ids = [activeRoom(1), activeRoom(2), activeRoom(3)];
    const rooms = await new ChatRepository().fetchRoomSnapshots(ids);
    expect(rooms.map((room) => room?.id)).toEqual(ids);
    expect(await askedPerRequest()).toEqual([ids, ...ids.map((id) => [id])]);
    expect(storedNames(ids)).toHaveLength(3);
  });
});

describe('sending', { timeout: 30000 }, () => {
  it('stores the sent message and makes it the preview', async () => {
    const chat = new ChatRepository();
    await chat.fetchRoomSnapshot(HISTORY);
    const sent = await chat.sendMessage({ roomId: HISTORY, type: 'text', text: '<b>hi</b>' });
    expect(rows(`SELECT status, content, source FROM messages WHERE id = '${sent.id}'`)).toEqual([
      { status: 'sent', content: '<b>hi</b>', source: 'me' },
    ]);
    expect(rows(`SELECT last_message, is_read FROM chat_rooms WHERE id = '${HISTORY}'`)).toEqual([
      { last_message: JSON.stringify({ text: '<b>hi</b>' }), is_read: 1 },
    ]);
    const [request] = await requestsOf(platform, 'SendMessage');
    expect(request?.variables?.request).toMatchObject({
      roomId: HISTORY,
      type: 'Text',
      content: { text: '<b>hi</b>' },
    });
  });
});

describe('a full disk', { timeout: 30000 }, () => {
  it('keeps a message the server accepted as sent when storing it fails, and stores it once space is back', async () => {
    const chat = new ChatRepository();
    await chat.fetchRoomSnapshot(HISTORY);
    rows(
      "CREATE TRIGGER disk_full BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
    );
    const sent = await chat.sendMessage({ roomId: HISTORY, type: 'text', text: '已送出' });
    expect(sent).toMatchObject({ status: 'sent', text: '已送出' });
    expect(rows(`SELECT id FROM messages WHERE id = '${sent.id}'`)).toEqual([]);
    expect(await requestsOf(platform, 'SendMessage')).toHaveLength(1);
    rows('DROP TRIGGER disk_full');
    const latest = await chat.listRoomMessages(HISTORY);
    expect(latest.at(-1)?.id).toBe(sent.id);
    expect(rows(`SELECT status FROM messages WHERE id = '${sent.id}'`)).toHaveLength(1);
  });
});

describe('LINE group sync', { timeout: 30000 }, () => {
  const key = lineGroupCursorKey('tenant-demo', 'sn-demo-boss');

  it('stores a forced full run as room snapshots that keep a draft typed in a group', async () => {
    const chat = new ChatRepository();
    await chat.syncLineGroupRooms();
    await chat.updateRoomDraft('room-group-02', '群組草稿');
    await chat.syncLineGroupRooms({ forceFullSync: true });
    expect(
      rows(
        "SELECT draft_text, has_draft, member_count, room_type FROM chat_rooms WHERE id = 'room-group-02'",
      ),
    ).toEqual([{ draft_text: '群組草稿', has_draft: 1, member_count: 3, room_type: 'LINE_GROUP' }]);
    expect(rows("SELECT type, member_count FROM rooms WHERE id = 'room-group-02'")).toEqual([
      { type: 'LINE_GROUP', member_count: 3 },
    ]);
  });

  const cursor = () => rows(`SELECT value FROM user_config WHERE key = '${key}'`);
  const groups = () => rows("SELECT COUNT(*) AS n FROM chat_rooms WHERE room_type = 'LINE_GROUP'");

  it('stores every page and the reached cursor; a failing page keeps the old cursor', async () => {
    const chat = new ChatRepository();
    await chat.syncLineGroupRooms();
    expect(groups()).toEqual([{ n: 18 }]);
    const [stored] = cursor() as Array<{ value: string }>;
    expect(Number(stored?.value)).toBeGreaterThan(0);
    const [first] = await requestsOf(platform, 'LineGroupList');
    expect(first?.variables?.request).toMatchObject({ pageSize: 50, refreshTime: 0 });
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'LineGroupList',
      msg: '',
    });
    await expect(chat.syncLineGroupRooms()).rejects.toThrow('获取群组聊天室列表失败');
    expect(cursor()).toEqual([stored]);
    const asked = await requestsOf(platform, 'LineGroupList');
    expect(asked[asked.length - 1]?.variables?.request).toMatchObject({
      refreshTime: Number(stored?.value),
    });
  });
});
