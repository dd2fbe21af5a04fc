// The chat-room refresh against the in-process dev platform, signed in as the demo secretary:
// which local rooms survive, what the snapshot writes, and how a failing list is handled.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { SECRETARY_DB, signedInSecretary } from '@/chat/testSupport';
import type { ChatRoom } from '@/chat/chatTypes';
import { roomSnapshotBatch } from '@/chat/roomSnapshot';
import { getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { refreshChat } from './chatRefresh';
import { RemoteChatRepository } from '@/chat/remoteChat';
import { whenChatIdle } from '@/chat/roomList/chatBackground';
import { loadRooms } from '@/chat/roomList/roomLoading';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import type { RoomListReads } from './roomLists';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
let db: DbClient;

const rows = (sql: string) => shell.database!.raw(sql, [], SECRETARY_DB);
const ids = (sql: string) => rows(sql).map((row) => (row as { id: string }).id);

async function localRoom(id: string, roomType: string, fields: Record<string, unknown> = {}) {
  const row = { id, name: id, status: 'serving', room_type: roomType, ...fields };
  await db.execute(
    `INSERT OR REPLACE INTO chat_rooms (${Object.keys(row).join(', ')}) VALUES (${Object.keys(row)
      .map(() => '?')
      .join(', ')})`,
    Object.values(row),
  );
}

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInSecretary(platform);
  db = await getDbClient();
  await db.execute('DELETE FROM chat_rooms');
  await db.execute('DELETE FROM rooms');
}, 30000);

describe('refreshChat', { timeout: 30000 }, () => {
  it('keeps local groups and drafts, drops other unlisted rooms, and writes the listed ones', async () => {
    await localRoom('room-local-group', 'LINE_GROUP');
    await localRoom('room-local-discuss', 'discuss');
    await localRoom('room-gone', 'SERVICES');
    await localRoom('room-svc-active-01', 'SERVICES', {
      draft_text: '還沒送出',
      draft_updated_at: 123,
      has_draft: 1,
      merge_target_room_id: 'room-elsewhere',
    });
    await db.execute("INSERT INTO rooms (id, name) VALUES ('room-old', 'old')");
    await db.execute(
      "INSERT INTO clients (id, name, service_number_id, joined_at, last_interaction, is_deleted) VALUES ('contact-room-svc-active-02', 'c', 'sn-demo-boss', 1, 1, 0)",
    );

    const written = await refreshChat();

    const listed = ids("SELECT id FROM chat_rooms WHERE id NOT LIKE 'room-local-%' ORDER BY id");
    expect(written).toBe(listed.length);
    expect(ids("SELECT id FROM chat_rooms WHERE id LIKE 'room-local-%' ORDER BY id")).toEqual([
      'room-local-discuss',
      'room-local-group',
    ]);
    expect(listed).not.toContain('room-gone');
    // first pages of 15: robot, in service, processed; and the secretary's basic rooms
    expect(listed.filter((id) => id.startsWith('room-svc-robot-'))).toHaveLength(15);
    expect(listed).toEqual(
      expect.arrayContaining(['room-demo-agent-person', 'room-demo-system', 'room-demo-members']),
    );
    expect(
      rows(
        "SELECT draft_text, draft_updated_at, has_draft, merge_target_room_id FROM chat_rooms WHERE id = 'room-svc-active-01'",
      ),
    ).toEqual([
      { draft_text: '還沒送出', draft_updated_at: 123, has_draft: 1, merge_target_room_id: null },
    ]);
    // the room in both lists with one session counts as processed
    expect(rows("SELECT session_status FROM chat_rooms WHERE id = 'room-svc-both'")).toEqual([
      { session_status: 'AgentStop' },
    ]);
    // rooms holds this snapshot's rows only
    expect(ids('SELECT id FROM rooms ORDER BY id')).toEqual(listed);
    expect(
      rows(
        "SELECT name, source, total_conversations, entry_source_id FROM customers WHERE id = 'contact-room-svc-active-01'",
      ),
    ).toEqual([
      {
        name: '服務客戶 01',
        source: 'chat',
        total_conversations: 1,
        entry_source_id: 'sn-demo-boss',
      },
    ]);
    expect(
      rows("SELECT room_id, contact_type FROM contacts WHERE id = 'contact-room-svc-active-01'"),
    ).toEqual([{ room_id: 'room-svc-active-01', contact_type: 'Line' }]);
    expect(
      rows("SELECT chat_room_id FROM clients WHERE id = 'contact-room-svc-active-02'"),
    ).toEqual([{ chat_room_id: 'room-svc-active-02' }]);
  });

  it('keeps a local agent session over a remote stop of an older session', async () => {
    const started = Date.now();
    await localRoom('room-svc-done-01', 'SERVICES', {
      session_status: 'AgentActive',
      session_id: 'session-new',
      agent_id: 'emp-demo-agent',
      agent_name: '示範秘書',
      service_started_at: started,
    });
    await localRoom('room-svc-done-02', 'SERVICES', {
      session_status: 'AgentActive',
      session_id: 'session-done-2',
      agent_id: 'emp-demo-agent',
    });
    await refreshChat();
    expect(
      rows(
        "SELECT id, session_status, session_id, agent_name, service_started_at FROM chat_rooms WHERE id IN ('room-svc-done-01', 'room-svc-done-02') ORDER BY id",
      ),
    ).toEqual([
      {
        id: 'room-svc-done-01',
        session_status: 'AgentActive',
        session_id: 'session-new',
        agent_name: '示範秘書',
        service_started_at: started,
      },
      // the same session stopped on the server: the stop stands
      {
        id: 'room-svc-done-02',
        session_status: 'AgentStop',
        session_id: 'session-done-2',
        agent_name: null,
        service_started_at: null,
      },
    ]);
  });

  it('counts a refused robot list as empty and still writes the others', async () => {
    const warn = vi.spyOn(console, 'warn');
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'RobotRoomList',
    });
    await refreshChat();
    expect(rows("SELECT COUNT(*) AS n FROM chat_rooms WHERE id LIKE 'room-svc-robot-%'")).toEqual([
      { n: 0 },
    ]);
    // the first in-service page also holds the two rooms of lowest weight
    expect(rows("SELECT COUNT(*) AS n FROM chat_rooms WHERE id LIKE 'room-svc-active-%'")).toEqual([
      { n: 13 },
    ]);
    expect(warn.mock.calls.map((call) => call.map(String).join(' '))).toContainEqual(
      expect.stringContaining('[Sync] Robot chat rooms refresh skipped'),
    );
    warn.mockRestore();
  });

  it.each([
    [
      'the server lacks the old processed-room field',
      'errors',
      'EndRoomList',
      'Cannot query field "listMyChatRooms" on type "Query".',
      'resolves',
    ],
    ['the in-service list is refused', 'refusal', 'WeightSyncRoomList', 'busy', 'rejects'],
  ] as const)('changes nothing when %s', async (_case, kind, operationName, msg, outcome) => {
    await localRoom('room-gone', 'SERVICES');
    await db.execute("INSERT INTO rooms (id, name) VALUES ('room-old', 'old')");
    await control(platform, 'failures', 'POST', { kind, operationName, msg });
    if (outcome === 'resolves') await expect(refreshChat()).resolves.toBe(0);
    else await expect(refreshChat()).rejects.toThrow('busy');
    expect(ids('SELECT id FROM chat_rooms')).toEqual(['room-gone']);
    expect(ids('SELECT id FROM rooms')).toEqual(['room-old']);
  });

  it('asks each basic room once and the lists from their first page', async () => {
    await control(platform, 'requests', 'DELETE');
    await refreshChat();
    const items = await requestsOf(platform, 'RoomItem');
    const asked = items.map((r) => (r.variables?.request as { roomId: string }).roomId).sort();
    expect(asked).toEqual(['room-demo-agent-person', 'room-demo-members', 'room-demo-system']);
    const [ended] = await requestsOf(platform, 'EndRoomList');
    expect(ended?.variables?.request).toMatchObject({ pageSize: 15, refreshTime: 0 });
    const [active] = await requestsOf(platform, 'WeightSyncRoomList');
    expect(active?.variables?.request).toMatchObject({ pageSize: 15, weight: 0 });
  });
});

describe('room snapshot rows', { timeout: 30000 }, () => {
  const room = (id: string, fields: Partial<ChatRoom> = {}): ChatRoom => ({
    id,
    name: id,
    roomType: 'SERVICES',
    status: 'serving',
    serviceNumberId: 'sn-1',
    contactId: 'contact-1',
    updateTime: '2026-12-01T08:00:00.000Z',
    ...fields,
  });

  it.each([
    ['equal update times: the later room of the list', [room('r-a'), room('r-b')], 'r-b'],
    [
      'the latest update time wins over list order',
      [room('r-a', { updateTime: '2026-12-02T08:00:00.000Z' }), room('r-b')],
      'r-a',
    ],
    [
      'a room without update time is read by its time',
      [room('r-a', { updateTime: undefined, time: '2026-12-03T08:00:00.000Z' }), room('r-b')],
      'r-a',
    ],
  ])('one customer per contact, %s', async (_case, rooms, expected) => {
    await db.execute(
      "INSERT INTO clients (id, name, service_number_id, joined_at, last_interaction, is_deleted) VALUES ('contact-1', 'c', 'sn-1', 1, 1, 0)",
    );
    await db.executeBatch(roomSnapshotBatch(rooms, 1000));
    expect(rows("SELECT room_id FROM contacts WHERE id = 'contact-1'")).toEqual([
      { room_id: expected },
    ]);
    expect(rows("SELECT chat_room_id FROM clients WHERE id = 'contact-1'")).toEqual([
      { chat_room_id: expected },
    ]);
    expect(rows("SELECT COUNT(*) AS n FROM customers WHERE id = 'contact-1'")).toEqual([{ n: 1 }]);
  });

  const stored = (time: string) =>
    roomSnapshotBatch(
      [
        room('r-a', {
          name: 'stored name',
          lastMessage: 'stored',
          time,
          updateTime: time,
          messageSource: 'customer',
          unreadCount: 4,
          isRead: false,
        }),
      ],
      1000,
    );
  const snapshot = (time: string | undefined, updateTime = time) =>
    room('r-a', {
      name: 'snapshot name',
      lastMessage: 'snapshot',
      time,
      updateTime,
      messageSource: 'me',
      unreadCount: 0,
      isRead: true,
    });
  const messageColumns =
    "SELECT name, last_message, time, update_time, message_source, unread_count, is_read FROM chat_rooms WHERE id = 'r-a'";
  const T1 = '2026-12-18T03:00:01.000Z';
  const T2 = '2026-12-18T03:00:02.000Z';
  const T3 = '2026-12-18T03:00:03.000Z';
  it.each([
    [
      'a stored message newer than the snapshot stays, with its unread',
      T2,
      snapshot(T1),
      {
        last_message: 'stored',
        time: T2,
        update_time: T2,
        message_source: 'customer',
        unread_count: 4,
        is_read: 0,
      },
    ],
    [
      'a stored message newer than a snapshot changed later keeps the later change time',
      T2,
      snapshot(T1, T3),
      {
        last_message: 'stored',
        time: T2,
        update_time: T3,
        message_source: 'customer',
        unread_count: 4,
        is_read: 0,
      },
    ],
    [
      'a newer snapshot message replaces the stored one',
      T1,
      snapshot(T2),
      {
        last_message: 'snapshot',
        time: T2,
        update_time: T2,
        message_source: 'me',
        unread_count: 0,
        is_read: 1,
      },
    ],
    [
      'a snapshot without a time replaces the stored message',
      T2,
      snapshot(undefined),
      {
        last_message: 'snapshot',
        time: '',
        update_time: '',
        message_source: 'me',
        unread_count: 0,
        is_read: 1,
      },
    ],
  ])('over a stored row, %s', async (_case, storedTime, incoming, expected) => {
    await db.executeBatch(stored(storedTime));
    await db.executeBatch(roomSnapshotBatch([incoming], 2000));
    expect(rows(messageColumns)).toEqual([{ name: 'snapshot name', ...expected }]);
  });

  it('links clients of service rooms only; empty counts and missing texts follow the column rules', async () => {
    await db.execute(
      "INSERT INTO clients (id, name, service_number_id, joined_at, last_interaction, is_deleted) VALUES ('contact-1', 'c', 'sn-1', 1, 1, 0)",
    );
    const other = room('r-group', { roomType: 'services' as ChatRoom['roomType'], memberCount: 0 });
    await db.executeBatch(roomSnapshotBatch([other], 1000));
    expect(rows("SELECT chat_room_id FROM clients WHERE id = 'contact-1'")).toEqual([
      { chat_room_id: null },
    ]);
    expect(
      rows(
        "SELECT member_count, last_message, time, synced_at FROM chat_rooms WHERE id = 'r-group'",
      ),
    ).toEqual([{ member_count: null, last_message: '', time: '', synced_at: 1000 }]);
  });
});

describe('a message pushed while a refresh reads the lists', { timeout: 30000 }, () => {
  const target = 'room-svc-active-05';
  const text = '讀清單時到的訊息';

  it("stays the room's last message, with its unread, in the database and the room list", async () => {
    await refreshChat();
    await loadRooms();
    await whenChatIdle();
    const client = testSocketClient(platform);
    useSocketClientForTests(client);
    await startSocketSession();
    await until(() => client.getConnectionState() === 'connected');
    await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
    const storedRow = () =>
      rows(`SELECT last_message, unread_count FROM chat_rooms WHERE id = '${target}'`)[0] as
        { last_message: string; unread_count: number } | undefined;
    const listed = () => useRoomListStore.getState().roomSnapshotsById[target];
    // the server's lists are answered first, then the message comes and is stored: the
    // snapshot the refresh then writes is older than the stored room
    const remote = new RemoteChatRepository();
    const reads: RoomListReads = {
      robotRoomList: (request) => remote.robotRoomList(request),
      endRoomList: (request) => remote.endRoomList(request),
      roomItem: (id) => remote.roomItem(id),
      weightSyncRoomList: async (request) => {
        const page = await remote.weightSyncRoomList(request);
        await control(platform, 'socket/push', 'POST', {
          accountId: 'acc-demo-agent',
          payload: {
            name: 'Lumo.Message',
            code: 'Message',
            event: 'Create',
            tenantId: 'tenant-demo',
            content: {
              message: {
                id: 'pushed-during-refresh',
                roomId: target,
                type: 'Text',
                sourceType: 'Customer',
                sendTime: Date.now(),
                content: { text },
              },
              unread: { roomUnreadCount: 7 },
            },
          },
        });
        await until(() => Boolean(storedRow()?.last_message.includes(text)));
        await until(() => Boolean(listed()?.lastMessage?.includes(text)));
        return page;
      },
    };

    await refreshChat({ remote: reads });
    // what the page does once the recovery run has ended: the lists read again from the database
    await loadRooms({ silent: true });
    await whenChatIdle();

    expect(storedRow()).toEqual({ last_message: JSON.stringify({ text }), unread_count: 7 });
    expect(listed()).toMatchObject({ lastMessage: JSON.stringify({ text }), unreadCount: 7 });
    client.disconnect();
  });
});
