// The chat delivery of message Creates and raw chat messages: what is stored, acknowledged,
// delivered and announced, alone and in runs.
import { describe, expect, it } from 'vitest';
import { SOCKET_MESSAGE } from '@/realtime/socketClient';
import { useTenantStore } from '@/tenant/tenantStore';
import { useAuthStore } from '@/auth/authStore';
import { ChatDelivery } from './chatDelivery';
import { ROOM_SNAPSHOTS_EVENT } from './delivery/deliveryBase';
import { onSessionNotices } from './delivery/sessionNotices';
import { ChatRepository } from './chatRepository';
import type { ChatMessage } from './chatTypes';
import { useStorageFailure } from './storageFailure';
import { StorageFailureBanner } from './ui/StorageFailureBanner';
import { renderWithProviders } from '@/test/render';
import { endSession } from '@/session/accountSession';
import type { SocketAck } from '@/realtime/socketEnvelope';
import { screen, waitFor } from '@testing-library/react';
import {
  channel,
  create,
  delivery,
  handlers,
  installDeliveryTestbed,
  push,
  pushTogether,
  settled,
  sql,
  textCreate,
  writingThrough,
} from './delivery/deliveryTestbed';

installDeliveryTestbed();

describe('message envelopes', { timeout: 30000 }, () => {
  it("acknowledges another tenant's Create and stores nothing", async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    const acks = await push(
      create({ id: 'x1', roomId: 'svc', type: 'Text', content: { text: 'hi' } }, 't2'),
    );
    expect(acks).toEqual([{ name: 'Lumo.Message', ack: true, action: 'received' }]);
    expect(sql('SELECT COUNT(*) AS n FROM messages')).toEqual([{ n: 0 }]);
  });

  it('stores, delivers and acknowledges nothing that came in before the account signed out', async () => {
    const got: ChatMessage[] = [];
    delivery.subscribeAllRoomMessages((m) => got.push(m));
    const acks: SocketAck[] = [];
    for (const handler of handlers.get(SOCKET_MESSAGE) ?? [])
      handler({
        ...textCreate('before-sign-out', 1),
        callback: (ack: SocketAck) => acks.push(ack),
      });
    endSession('sign-out');
    await settled();
    expect(sql("SELECT COUNT(*) AS n FROM messages WHERE id = 'before-sign-out'")).toEqual([
      { n: 0 },
    ]);
    expect(got).toEqual([]);
    expect(acks).toEqual([]);
  });

  it('stores a Create with its tenant, delivers it and moves the preview', async () => {
    const got: ChatMessage[] = [];
    delivery.subscribeAllRoomMessages((m) => got.push(m));
    const announced: unknown[] = [];
    const listen = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener(ROOM_SNAPSHOTS_EVENT, listen);
    await push(
      create({
        id: 'm1',
        roomId: 'svc',
        type: 'Text',
        sourceType: 'Customer',
        sendTime: 4000,
        content: { text: '<b>new</b>' },
      }),
    );
    window.removeEventListener(ROOM_SNAPSHOTS_EVENT, listen);
    expect(got.map((m) => m.text)).toEqual(['<b>new</b>']);
    expect(sql("SELECT tenant_id, content FROM messages WHERE id = 'm1'")).toEqual([
      { tenant_id: 't1', content: '{"text":"<b>new</b>"}' },
    ]);
    expect(sql("SELECT unread_count, update_time FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 3, update_time: new Date(4000).toISOString() },
    ]);
    expect(announced).toHaveLength(1);
  });

  it('maps a raw chat:message and stores acknowledged statuses', async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    const acks: unknown[] = [];
    delivery.subscribeRoomMessageAcks('svc', (ack) => acks.push(ack));
    for (const handler of handlers.get('chat:message') ?? []) {
      handler({
        roomId: 'svc',
        serverMsgId: 'srv-1',
        message: {
          id: 'local',
          timestamp: 4500,
          content: { text: 'raw' },
          senderName: 'Ann',
          isMine: true,
        },
      });
    }
    await settled();
    expect(sql("SELECT id, source, content FROM messages WHERE room_id = 'svc'")).toEqual([
      { id: 'srv-1', source: 'me', content: '{"text":"raw"}' },
    ]);
    for (const handler of handlers.get('chat:message:ack') ?? [])
      handler({ roomId: 'svc', clientMsgId: 'srv-1', status: 'delivered' });
    await settled();
    expect(acks).toEqual([
      { roomId: 'svc', clientMsgId: 'srv-1', status: 'delivered', serverMsgId: undefined },
    ]);
    expect(sql("SELECT status FROM messages WHERE id = 'srv-1'")).toEqual([
      { status: 'delivered' },
    ]);
    expect(sql("SELECT unread_count FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 0 },
    ]);
  });

  it('carries the tenant unread counts of a Create into the stores, the tables and the sidebar', async () => {
    useAuthStore.setState({ user: { id: 'acc-1', name: 'Me', phone: '' } });
    useTenantStore.setState({
      context: {
        accountId: 'acc-1',
        tenants: [{ id: 't1', name: 'T', unreadCount: 0 }],
        currentTenantId: 't1',
        currentTenantInfo: null,
        currentEmployee: null,
      },
    });
    sql(
      "INSERT INTO tenant_relations (id, account_id, name, unread_count) VALUES ('t1', 'acc-1', 'T', 0)",
    );
    delivery.subscribeAllRoomMessages(() => undefined);
    const announced: unknown[] = [];
    const listen = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener('lumo:sidebar-unread-updated', listen);
    await push({
      name: 'Lumo.Message',
      code: 'Message',
      event: 'Create',
      tenantId: 't1',
      content: {
        message: { id: 'u1', roomId: 'svc', type: 'Text', content: { text: 'x' } },
        unread: {
          roomUnreadCount: 4,
          tenantUnreadCount: 9,
          serviceUnreadCount: 4,
          lineGroupUnreadCount: 1,
        },
      },
    });
    window.removeEventListener('lumo:sidebar-unread-updated', listen);
    expect(announced).toEqual([{ tenantId: 't1', navId: 'messages', unreadCount: 5 }]);
    expect(useTenantStore.getState().context?.tenants[0]?.unreadCount).toBe(9);
    expect(sql("SELECT unread_count FROM tenant_relations WHERE id = 't1'")).toEqual([
      { unread_count: 9 },
    ]);
    expect(sql("SELECT unread_count FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 4 },
    ]);
    useAuthStore.setState({ user: null });
  });

  it('stores Creates that arrive together in order: one row per id with the newest content, the last preview', async () => {
    const got: string[] = [];
    delivery.subscribeAllRoomMessages((m) => got.push(`${m.id}:${m.text}`));
    // the echo of a send, then the send's own answer under the same id, between two others
    await pushTogether([
      textCreate('a', 1, 'svc', 'first'),
      textCreate('echo', 2, 'svc', 'draft'),
      textCreate('echo', 2, 'svc', 'final'),
      textCreate('b', 3, 'svc', 'last'),
    ]);
    expect(got).toEqual(['a:first', 'echo:draft', 'echo:final', 'b:last']);
    expect(sql("SELECT id, content FROM messages WHERE room_id = 'svc' ORDER BY sequence")).toEqual(
      [
        { id: 'a', content: '{"text":"first"}' },
        { id: 'echo', content: '{"text":"final"}' },
        { id: 'b', content: '{"text":"last"}' },
      ],
    );
    expect(
      sql("SELECT unread_count, last_message, update_time FROM chat_rooms WHERE id = 'svc'"),
    ).toEqual([
      {
        unread_count: 6,
        last_message: '{"text":"last"}',
        update_time: new Date(4003).toISOString(),
      },
    ]);
  });

  it('loses only the message whose row cannot be written when Creates arrive together', async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    sql(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON messages WHEN NEW.id = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END",
    );
    const text = (id: string) => create({ id, roomId: 'svc', type: 'Text', content: { text: id } });
    await pushTogether([text('one'), text('two'), text('bad'), text('three')]);
    expect(sql("SELECT id FROM messages WHERE room_id = 'svc' ORDER BY id")).toEqual([
      { id: 'one' },
      { id: 'three' },
      { id: 'two' },
    ]);
    expect(sql("SELECT unread_count, last_message FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 5, last_message: '{"text":"three"}' },
    ]);
  });

  it("hands a room's subscriber the room's messages of a burst in one call, in order", async () => {
    const calls: string[][] = [];
    delivery.subscribeAllRoomMessages(() => undefined);
    delivery.subscribeRoomMessages('svc', (messages) => calls.push(messages.map((m) => m.id)));
    await pushTogether([
      textCreate('s1', 1),
      textCreate('g1', 2, 'grp'),
      textCreate('s2', 3),
      textCreate('s3', 4),
    ]);
    expect(calls).toEqual([['s1', 's2', 's3']]);
    expect(sql("SELECT id FROM messages WHERE room_id = 'svc' ORDER BY id")).toEqual([
      { id: 's1' },
      { id: 's2' },
      { id: 's3' },
    ]);
  });

  it('delivers a run while the run before it is being written, and keeps the writes and a retract in order', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const writes: number[] = [];
    const gated = await writingThrough(async (statements, real) => {
      writes.push(statements.length);
      await held;
      return real.executeBatch(statements);
    });
    const got: string[] = [];
    gated.subscribeAllRoomMessages((m) => got.push(m.id));
    const until = (done: () => boolean) => waitFor(() => expect(done()).toBe(true));
    const first = gated.handleEnvelope({ ...textCreate('a', 1), callback: () => undefined });
    await until(() => writes.length > 0);
    expect(writes.length).toBeGreaterThan(0);
    const second = gated.handleEnvelope({ ...textCreate('b', 2), callback: () => undefined });
    const retract = gated.handleEnvelope({
      name: 'Lumo.Message',
      code: 'Message',
      event: 'Retract',
      tenantId: 't1',
      content: { message: { roomId: 'svc', retractMessageId: 'b' } },
      callback: () => undefined,
    });
    // the second run is shown while the first one's write is held; nothing is stored yet
    await until(() => got.includes('b'));
    expect(got).toEqual(['a', 'b']);
    expect(sql('SELECT COUNT(*) AS n FROM messages')).toEqual([{ n: 0 }]);
    release();
    await Promise.all([first, second, retract]);
    expect(sql("SELECT id, content FROM messages WHERE id IN ('a', 'b') ORDER BY id")).toEqual([
      { id: 'a', content: '{"text":"a"}' },
      { id: 'b', content: '已收回' },
    ]);
    // the retract's own notice, stored after both messages, is the room's preview
    expect(sql("SELECT last_message FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { last_message: '已收回訊息' },
    ]);
  });

  it('acknowledges a Create once its message is stored, and never when the store fails', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let failing = false;
    const gated = await writingThrough(async (statements, real) => {
      await held;
      if (failing) throw new Error('database or disk is full');
      return real.executeBatch(statements);
    });
    const shown: string[] = [];
    gated.subscribeAllRoomMessages((m) => shown.push(m.id));
    const acks: string[] = [];
    const handle = (id: string, sequence: number) =>
      gated.handleEnvelope({ ...textCreate(id, sequence), callback: () => acks.push(id) });
    const kept = handle('kept', 1);
    await waitFor(() => expect(shown).toContain('kept'));
    // shown while its write is still held: not acknowledged yet
    expect(shown).toEqual(['kept']);
    expect(acks).toEqual([]);
    release();
    await kept;
    expect(acks).toEqual(['kept']);
    expect(sql("SELECT id FROM messages WHERE id = 'kept'")).toEqual([{ id: 'kept' }]);
    failing = true;
    await expect(handle('lost', 2)).rejects.toThrow('database or disk is full');
    expect(acks).toEqual(['kept']);
    // the failure is shown with its reason until a run is stored again
    expect(useStorageFailure.getState().reason).toBe('database or disk is full');
    renderWithProviders(<StorageFailureBanner />);
    expect(screen.getByRole('alert').textContent).toBe(
      '本機儲存失敗，新訊息未能保存：database or disk is full',
    );
    failing = false;
    await handle('back', 3);
    expect(useStorageFailure.getState().reason).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it("shows a message before its room is read, but a service room's buttons only as a system line", async () => {
    const repository = new ChatRepository();
    const read = repository.local.getLocalRooms.bind(repository.local);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const asked: string[][] = [];
    repository.local.getLocalRooms = async (ids) => {
      asked.push([...ids]);
      await held;
      return read(ids);
    };
    const slow = new ChatDelivery({
      channel: () => channel,
      repository: () => repository,
      now: () => 5000,
    });
    const got: ChatMessage[] = [];
    slow.subscribeAllRoomMessages((m) => got.push(m));
    const buttons = (id: string, roomId: string) =>
      create({
        id,
        roomId,
        type: 'Template',
        content: { title: '開始服務', actions: [{ type: 'postback', text: '開始服務' }] },
      });
    const until = (done: () => boolean) => waitFor(() => expect(done()).toBe(true));
    const text = slow.handleEnvelope({ ...textCreate('t1', 1), callback: () => undefined });
    await until(() => got.length > 0);
    expect(got.map((m) => m.id)).toEqual(['t1']);
    expect(sql('SELECT COUNT(*) AS n FROM messages')).toEqual([{ n: 0 }]);
    const service = slow.handleEnvelope({ ...buttons('b1', 'svc'), callback: () => undefined });
    const group = slow.handleEnvelope({ ...buttons('b2', 'grp'), callback: () => undefined });
    // the buttons' run has asked for its rooms (and waits for them), the text's write still held
    await until(() => asked.length === 2);
    expect(asked[1]).toEqual(['svc', 'grp']);
    expect(got.map((m) => m.id)).toEqual(['t1']);
    release();
    await Promise.all([text, service, group]);
    expect(got.map((m) => `${m.id}:${m.type}`)).toEqual(['t1:text', 'b1:system', 'b2:template']);
    expect(sql('SELECT id, content_type FROM messages ORDER BY id')).toEqual([
      { id: 'b1', content_type: 'system' },
      { id: 'b2', content_type: 'template' },
      { id: 't1', content_type: 'text' },
    ]);
  });

  it("writes a room's row once for a run whose later message sets all of it, and each message with its own row when the run fails", async () => {
    const sent: string[] = [];
    const counting = await writingThrough((statements, real) => {
      sent.push(...statements.map((statement) => statement.sql));
      return real.executeBatch(statements);
    });
    counting.subscribeAllRoomMessages(() => undefined);
    const unread = (id: string, sequence: number, count?: number, roomId = 'svc') => {
      const envelope = textCreate(id, sequence, roomId);
      return count === undefined
        ? envelope
        : { ...envelope, content: { ...envelope.content, unread: { roomUnreadCount: count } } };
    };
    const run = (envelopes: Array<ReturnType<typeof unread>>) =>
      Promise.allSettled(
        envelopes.map((envelope) =>
          counting.handleEnvelope({ ...envelope, callback: () => undefined }),
        ),
      );
    const roomRows = () => sent.filter((sql) => sql.startsWith('UPDATE chat_rooms SET')).length;
    // three counts given to one room, one to another, then a message counted on from the stored
    // count after a given one
    await run([
      unread('m1', 1, 7),
      unread('g1', 2, 1, 'grp'),
      unread('m2', 3, 8),
      unread('m3', 4, 9),
      unread('h1', 5, 4, 'hand'),
      unread('h2', 6, undefined, 'hand'),
    ]);
    expect(roomRows()).toBe(4);
    expect(
      sql(
        "SELECT id, unread_count, last_message FROM chat_rooms WHERE id IN ('svc', 'grp', 'hand') ORDER BY id",
      ),
    ).toEqual([
      { id: 'grp', unread_count: 1, last_message: '{"text":"g1"}' },
      { id: 'hand', unread_count: 5, last_message: '{"text":"h2"}' },
      { id: 'svc', unread_count: 9, last_message: '{"text":"m3"}' },
    ]);
    // the message whose row set the others over cannot be written: the others keep their own
    sql(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON messages WHEN NEW.id = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END",
    );
    const [four, five, bad] = await run([
      unread('m4', 7, 10),
      unread('m5', 8, 11),
      unread('bad', 9, 12),
    ]);
    expect([four?.status, five?.status, bad?.status]).toEqual([
      'fulfilled',
      'fulfilled',
      'rejected',
    ]);
    expect(sql("SELECT id FROM messages WHERE id IN ('m4', 'm5', 'bad') ORDER BY id")).toEqual([
      { id: 'm4' },
      { id: 'm5' },
    ]);
    expect(sql("SELECT unread_count, last_message FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 11, last_message: '{"text":"m5"}' },
    ]);
  });

  it('takes a burst read over several tasks as one run, without holding back a stream', async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    const told: string[][] = [];
    const stop = onSessionNotices((notices) => told.push(notices.map((n) => n.roomId)));
    const notice = (roomId: string) => ({
      name: 'Lumo.Notice',
      code: 'Session',
      event: 'DistributeActive',
      tenantId: 't1',
      content: { roomId, status: 'DistributeActive' },
    });
    const pushed = (roomId: string) => {
      for (const handler of handlers.get(SOCKET_MESSAGE) ?? [])
        handler({ ...notice(roomId), callback: () => undefined });
    };
    const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
    try {
      // three parts, a task apart, before the first part could run alone
      await new Promise<void>((resolve) => {
        ['svc', 'hand', 'svc'].forEach((roomId, index) =>
          setTimeout(() => {
            pushed(roomId);
            if (index === 2) resolve();
          }, 0),
        );
      });
      await settled();
      expect(told).toEqual([['svc', 'hand', 'svc']]);
      // a stream that never pauses is not held back: its first run starts while it still flows
      told.length = 0;
      let sent = 0;
      while (told.length === 0 && sent < 5000) {
        pushed(sent % 2 === 0 ? 'svc' : 'hand');
        sent += 1;
        await nextTask();
      }
      await settled();
      expect(sent).toBeLessThan(5000);
      expect(told.flat()).toHaveLength(sent);
    } finally {
      stop();
    }
  });
});
