import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { registerSessionAccess } from '@/api/sessionAccess';
import { setActiveAccountDb } from '@/db/dbLayer';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import { setTestTenant } from './testSupport';
import { SqliteChatRepository } from './chatLocal';
import { ChatRepository } from './chatRepository';
import type { ChatMessage } from './chatTypes';
import { SqliteMessageStore } from './messageStore';

let shell: FakeShell;
const store = new SqliteMessageStore();
const local = new SqliteChatRepository();

const setTenant = setTestTenant;

const sql = (text: string) => shell.database!.raw(text);

function room(id: string, type: string, extra = '') {
  sql(
    `INSERT INTO chat_rooms (id, name, status, room_type${extra ? ', tenant_id' : ''}) VALUES ('${id}', '${id}', 'serving', '${type}'${extra ? `, '${extra}'` : ''})`,
  );
}

/** An image message "img" of the service room, stored with its attachment. */
const saveImage = (attachment: ChatMessage['attachment']) =>
  store.saveIncomingMessage(
    message({ id: 'img', roomId: 'svc', type: 'image', createdAt: 1, attachment }),
  );

const message = (overrides: Partial<ChatMessage>): ChatMessage => ({
  id: 'm1',
  roomId: 'r1',
  sender: 'customer',
  type: 'text',
  text: 'hello',
  createdAt: 1000,
  status: 'sent',
  ...overrides,
});

beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  await setActiveAccountDb('acc-1');
  setTenant('t1');
});
afterEach(() => {
  registerSessionAccess(null);
  setTenant(null);
});

describe('message store', { timeout: 30000 }, () => {
  it('stores personal-room messages without a tenant and lists them under any tenant', async () => {
    room('person', 'PERSON', 't1');
    await store.saveIncomingMessage(message({ id: 'p1', roomId: 'person', tenantId: 't1' }));
    expect(sql("SELECT tenant_id FROM messages WHERE id = 'p1'")).toEqual([{ tenant_id: null }]);
    setTenant('t2');
    expect((await store.listRoomMessages('person')).map((m) => m.id)).toEqual(['p1']);
  });

  it('falls back to the room tenant, then the current tenant', async () => {
    room('svc', 'SERVICES', 't9');
    await store.saveIncomingMessage(message({ id: 'a', roomId: 'svc' }));
    await store.saveIncomingMessage(message({ id: 'b', roomId: 'missing-room' }));
    expect(sql('SELECT id, tenant_id FROM messages ORDER BY id')).toEqual([
      { id: 'a', tenant_id: 't9' },
      { id: 'b', tenant_id: 't1' },
    ]);
  });

  it('keeps a final process card when a replayed "Start" arrives', async () => {
    room('svc', 'SERVICES', 't1');
    const card = (status: string, extra: Record<string, unknown> = {}) =>
      ({ type: 'Process', text: JSON.stringify({ status, event: 'X', ...extra }) }) as Record<
        string,
        unknown
      >;
    await store.saveIncomingMessage(
      message({
        id: 'c',
        roomId: 'svc',
        structuredContent: card('Make', { acceptorId: 'e-1', processCardId: 'pc' }),
      }),
    );
    await store.saveIncomingMessage(
      message({ id: 'c', roomId: 'svc', structuredContent: card('Start', { acceptorId: 'e-2' }) }),
    );
    const [row] = sql("SELECT content, status FROM messages WHERE id = 'c'") as Array<{
      content: string;
      status: string;
    }>;
    const inner = JSON.parse((JSON.parse(row.content) as { text: string }).text) as Record<
      string,
      unknown
    >;
    expect(row.status).toBe('Complete');
    expect(inner).toMatchObject({ status: 'Complete', acceptorId: 'e-1', processCardId: 'pc' });
  });

  it('stores a batch in order: one row per id, the newest content, a final card kept', async () => {
    room('svc', 'SERVICES', 't1');
    const card = (status: string) => ({
      type: 'Process',
      text: JSON.stringify({ status, event: 'X', processCardId: 'pc' }),
    });
    await store.saveIncomingMessages([
      message({ id: 'echo', roomId: 'svc', text: 'draft', sender: 'me' }),
      message({ id: 'c', roomId: 'svc', structuredContent: card('Make') }),
      message({ id: 'echo', roomId: 'svc', text: 'final', sender: 'me', sequence: 7 }),
      message({ id: 'c', roomId: 'svc', structuredContent: card('Start') }),
    ]);
    expect(sql("SELECT id, content, sequence, status FROM messages WHERE id = 'echo'")).toEqual([
      { id: 'echo', content: 'final', sequence: 7, status: 'sent' },
    ]);
    expect(sql("SELECT status FROM messages WHERE id = 'c'")).toEqual([{ status: 'Complete' }]);
    expect(sql('SELECT COUNT(*) AS n FROM messages')).toEqual([{ n: 2 }]);
  });

  it('keeps a message deleted for me deleted when it is replayed', async () => {
    room('svc', 'SERVICES', 't1');
    await store.saveIncomingMessage(message({ id: 'd', roomId: 'svc' }));
    await store.deleteMessageLocally('svc', 'd');
    await store.saveIncomingMessage(message({ id: 'd', roomId: 'svc', text: 'again' }));
    expect(sql("SELECT is_deleted, content FROM messages WHERE id = 'd'")).toEqual([
      { is_deleted: 1, content: 'again' },
    ]);
    expect(await store.listRoomMessages('svc')).toEqual([]);
  });

  it('marks read only the messages that were sent', async () => {
    room('svc', 'SERVICES', 't1');
    for (const [id, status] of [
      ['s1', 'sent'],
      ['s2', 'failed'],
      ['s3', 'sending'],
      ['s4', 'delivered'],
    ] as const) {
      await store.saveOutgoingMessage(message({ id, roomId: 'svc', sender: 'me', status }));
    }
    await store.markRoomMessagesRead('svc');
    expect(sql('SELECT id, status FROM messages ORDER BY id')).toEqual([
      { id: 's1', status: 'read' },
      { id: 's2', status: 'failed' },
      { id: 's3', status: 'sending' },
      { id: 's4', status: 'read' },
    ]);
  });

  it('drops the attachment of a recalled message', async () => {
    room('svc', 'SERVICES', 't1');
    await saveImage({ fileUrl: 'https://x/a.png', mimeType: 'image/png' });
    await store.recallMessage('svc', 'img');
    expect(sql('SELECT COUNT(*) AS n FROM message_attachments')).toEqual([{ n: 0 }]);
    const [recalled] = await store.listRoomMessages('svc');
    expect(recalled).toMatchObject({ type: 'recall', text: '已收回' });
    expect(recalled?.attachment).toBeUndefined();
  });

  it('reads each message of a page and by id with its newest attachment row', async () => {
    room('svc', 'SERVICES', 't1');
    await saveImage({ fileUrl: 'https://x/old.png', mimeType: 'image/png', width: 10 });
    sql(
      `INSERT INTO message_attachments (message_id, media_type, file_name, file_size, file_url, width, height, duration, extra)
       VALUES ('img', 'image/png', 'new.png', 2048, 'https://x/new.png', 320, 240, NULL, '{"fileId":"f-9","thumbnailUrl":"https://x/t.png"}')`,
    );
    await store.saveIncomingMessage(message({ id: 'txt', roomId: 'svc', createdAt: 2 }));
    const expected = {
      mimeType: 'image/png',
      fileName: 'new.png',
      fileSize: 2048,
      fileUrl: 'https://x/new.png',
      width: 320,
      height: 240,
      fileId: 'f-9',
      thumbnailUrl: 'https://x/t.png',
    };
    const [image, text] = await store.listRoomMessages('svc');
    expect(image?.attachment).toEqual(expected);
    expect(text).toMatchObject({ id: 'txt' });
    expect(text && 'attachment' in text).toBe(false);
    expect((await store.getRoomMessageById('svc', 'img'))?.attachment).toEqual(expected);
  });

  it('pages older messages by sequence, oldest first', async () => {
    room('svc', 'SERVICES', 't1');
    for (let seq = 1; seq <= 6; seq += 1) {
      await store.saveIncomingMessage(
        message({ id: `q${seq}`, roomId: 'svc', sequence: seq, createdAt: seq }),
      );
    }
    expect((await store.listRoomMessages('svc', { pageSize: 2 })).map((m) => m.id)).toEqual([
      'q5',
      'q6',
    ]);
    expect(
      (await store.listRoomMessages('svc', { pageSize: 2, sequence: 5 })).map((m) => m.id),
    ).toEqual(['q3', 'q4']);
    expect(
      (await store.listRoomMessages('svc', { pageSize: 2, sequence: 2147483647 })).map((m) => m.id),
    ).toEqual(['q5', 'q6']);
  });

  it('matches file names literally: "%" and "_" are not wildcards', async () => {
    room('svc', 'SERVICES', 't1');
    const file = (id: string, fileName: string) =>
      store.saveIncomingMessage(
        message({ id, roomId: 'svc', type: 'file', attachment: { fileName } }),
      );
    await file('f1', 'report 100%.pdf');
    await file('f2', 'report.pdf');
    await file('f3', 'a_b.txt');
    await file('f4', 'axb.txt');
    expect((await store.searchAttachments('%')).map((m) => m.id)).toEqual(['f1']);
    expect((await store.searchAttachments('_')).map((m) => m.id)).toEqual(['f3']);
    expect(await store.searchAttachments('  ')).toEqual([]);
  });
});

describe('chat repository, local side', { timeout: 30000 }, () => {
  it('leaves unread at 0 for an own message and counts up for a customer', async () => {
    room('svc', 'SERVICES', 't1');
    sql("UPDATE chat_rooms SET unread_count = 3, is_read = 0 WHERE id = 'svc'");
    await local.updateIncomingRoomPreview(message({ roomId: 'svc', sender: 'customer' }));
    expect(sql("SELECT unread_count, is_read FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 4, is_read: 0 },
    ]);
    await local.updateIncomingRoomPreview(
      message({ roomId: 'svc', sender: 'me', createdAt: 2000 }),
    );
    expect(
      sql(
        "SELECT unread_count, is_read, message_source, update_time FROM chat_rooms WHERE id = 'svc'",
      ),
    ).toEqual([
      {
        unread_count: 0,
        is_read: 1,
        message_source: 'me',
        update_time: new Date(2000).toISOString(),
      },
    ]);
    await local.updateIncomingRoomPreview(message({ roomId: 'svc' }), 7);
    expect(sql("SELECT unread_count, is_read FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 7, is_read: 0 },
    ]);
  });

  it('pages LINE groups by keyset with left groups last', async () => {
    for (let i = 0; i < 21; i += 1) {
      const status = i === 0 ? 'Delete' : 'serving';
      const time = new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString();
      sql(
        `INSERT INTO chat_rooms (id, name, status, room_type, tenant_id, update_time) VALUES ('g${String(i).padStart(2, '0')}', 'g', '${status}', 'LINE_GROUP', 't1', '${time}')`,
      );
    }
    sql(
      "INSERT INTO chat_rooms (id, name, status, room_type, tenant_id) VALUES ('other', 'o', 'serving', 'LINE_GROUP', 't2')",
    );
    const first = await local.listLineGroupChatRoomsWithPagination({ limit: 20 });
    expect(first.rooms).toHaveLength(20);
    expect(first.hasMore).toBe(true);
    expect(first.rooms[0]?.id).toBe('g20');
    const last = first.rooms[19]!;
    const second = await local.listLineGroupChatRoomsWithPagination({ limit: 20, cursor: last });
    expect(second).toMatchObject({ hasMore: false, rooms: [{ id: 'g00', status: 'Delete' }] });
    expect(await local.countLineGroupChatRooms()).toBe(21);
  });

  it('keeps a stored draft when a snapshot replaces the room, and updates room state in both tables', async () => {
    await local.persistRoomSnapshot({
      id: 'svc',
      roomType: 'SERVICES',
      status: 'serving',
      name: 'A',
      members: [{ memberId: 'm1' }],
    });
    await local.updateRoomDraft('svc', 'draft text');
    await local.persistRoomSnapshot({
      id: 'svc',
      roomType: 'SERVICES',
      status: 'completed',
      name: 'B',
    });
    expect(
      sql("SELECT name, status, draft_text, has_draft FROM chat_rooms WHERE id = 'svc'"),
    ).toEqual([{ name: 'B', status: 'completed', draft_text: 'draft text', has_draft: 1 }]);
    expect(sql('SELECT id, member_id FROM room_members')).toEqual([
      { id: 'svc:m1', member_id: 'm1' },
    ]);
    await local.updateRoomState('svc', {
      sessionStatus: 'AgentActive',
      agentId: 'e-1',
      isTransfer: true,
    });
    expect(
      sql("SELECT session_status, agent_id, is_transfer FROM chat_rooms WHERE id = 'svc'"),
    ).toEqual([{ session_status: 'AgentActive', agent_id: 'e-1', is_transfer: 1 }]);
    expect(sql("SELECT session_status, agent_id, is_transfer FROM rooms WHERE id = 'svc'")).toEqual(
      [{ session_status: 'AgentActive', agent_id: 'e-1', is_transfer: 1 }],
    );
  });

  it('reads favourite and VIP flags by client and service number', async () => {
    sql(
      "INSERT INTO clients (id, name, service_number_id, is_vip, joined_at, last_interaction) VALUES ('c1', 'C', 'sn', 1, 0, 0)",
    );
    sql(
      "INSERT INTO client_favorites (user_id, service_number_id, client_id, created_at) VALUES ('e-me', 'sn', 'c2', 0)",
    );
    const rooms = await local.hydrateRoomsWithCrmProjection(
      [
        {
          id: 'a',
          roomType: 'SERVICES',
          status: 'serving',
          customerId: 'c1',
          serviceNumberId: 'sn',
        },
        {
          id: 'b',
          roomType: 'SERVICES',
          status: 'serving',
          customerId: 'c2',
          serviceNumberId: 'sn',
        },
      ],
      'e-me',
    );
    expect(rooms.map((r) => [r.id, r.isFavorite, r.isVip])).toEqual([
      ['a', false, true],
      ['b', true, false],
    ]);
  });
});

describe('sending without a session', { timeout: 30000 }, () => {
  it('stores "sending", then "sent" at 300 ms and "delivered" at 800 ms', async () => {
    room('svc', 'SERVICES', 't1');
    const timers: Array<{ ms: number; run: () => void }> = [];
    const chat = new ChatRepository({
      now: () => 4242,
      schedule: (run, ms) => timers.push({ ms, run }),
    });
    const sent = await chat.sendMessage({ roomId: 'svc', type: 'text', text: 'offline' });
    expect(sent.id).toMatch(/^msg-svc-4242-[0-9a-z]{6}$/);
    const status = () => sql(`SELECT status FROM messages WHERE id = '${sent.id}'`);
    expect(status()).toEqual([{ status: 'sending' }]);
    expect(sql("SELECT last_message FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { last_message: 'offline' },
    ]);
    expect(timers.map((t) => t.ms)).toEqual([300, 800]);
    // each timer's write lands on its own
    timers[0]!.run();
    await vi.waitFor(() => expect(status()).toEqual([{ status: 'sent' }]));
    timers[1]!.run();
    await vi.waitFor(() => expect(status()).toEqual([{ status: 'delivered' }]));
  });
});
