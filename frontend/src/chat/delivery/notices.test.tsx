// The chat delivery of notices: session notices alone and together, room dismissal, read
// notices, and envelopes it cannot read.
import { describe, expect, it } from 'vitest';
import { ROOM_SNAPSHOTS_EVENT } from './deliveryBase';
import { onSessionNotices, type SessionNotice } from './sessionNotices';
import type { ChatMessage } from '../chatTypes';
import {
  delivery,
  emitted,
  installDeliveryTestbed,
  push,
  pushTogether,
  sql,
} from './deliveryTestbed';

installDeliveryTestbed();

describe('notices', { timeout: 30000 }, () => {
  it('clears the sponsor, transfer flag and reason on a TransferCancel notice', async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    await push({
      name: 'Lumo.Notice',
      code: 'Session',
      event: 'TransferCancel',
      tenantId: 't1',
      content: { roomId: 'hand' },
    });
    expect(
      sql("SELECT sponsor_id, is_transfer, transfer_reason FROM chat_rooms WHERE id = 'hand'"),
    ).toEqual([{ sponsor_id: null, is_transfer: 0, transfer_reason: null }]);
  });

  it('stores one dismissal and marks the group left with two subscriptions open', async () => {
    const all: ChatMessage[] = [];
    const room: ChatMessage[] = [];
    delivery.subscribeAllRoomMessages((m) => all.push(m));
    delivery.subscribeRoomMessages('grp', (messages) => room.push(...messages));
    expect(emitted).toEqual([['chat:room:join', { roomId: 'grp' }]]);
    await push({
      name: 'Lumo.Notice',
      code: 'Room',
      event: 'Dismiss',
      tenantId: 't1',
      content: { roomId: 'grp' },
    });
    expect(sql("SELECT id, content FROM messages WHERE room_id = 'grp'")).toEqual([
      { id: 'room-dismiss-grp-5000', content: '群組已解散' },
    ]);
    expect(sql("SELECT status, unread_count FROM chat_rooms WHERE id = 'grp'")).toEqual([
      { status: 'Delete', unread_count: 1 },
    ]);
    expect([all.length, room.length]).toEqual([1, 1]);
  });

  it('marks read on a Read notice but leaves a failed send', async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    sql(
      "INSERT INTO messages (id, room_id, content_type, send_time, status) VALUES ('ok', 'svc', 'text', 1, 'delivered'), ('bad', 'svc', 'text', 2, 'failed')",
    );
    await push({
      name: 'Lumo.Notice',
      code: 'Message',
      event: 'Read',
      tenantId: 't1',
      content: { roomId: 'svc' },
    });
    expect(sql("SELECT id, status FROM messages WHERE room_id = 'svc' ORDER BY id")).toEqual([
      { id: 'bad', status: 'failed' },
      { id: 'ok', status: 'read' },
    ]);
    expect(sql("SELECT unread_count, is_read FROM chat_rooms WHERE id = 'svc'")).toEqual([
      { unread_count: 0, is_read: 1 },
    ]);
  });

  it('drops unreadable and unknown envelopes without throwing', async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    await push({
      name: 'Lumo.Message',
      code: 'Message',
      event: 'Create',
      tenantId: 't1',
      content: 'not json',
    });
    await push({
      name: 'Lumo.Notice',
      code: 'Session',
      event: 'Whatever',
      tenantId: 't1',
      content: { roomId: 'svc', status: 'Bogus' },
    });
    expect(sql('SELECT COUNT(*) AS n FROM messages')).toEqual([{ n: 0 }]);
    expect(sql("SELECT status FROM chat_rooms WHERE id = 'svc'")).toEqual([{ status: 'serving' }]);
  });

  it('stores Session notices that arrive together in order, announced and told once a run', async () => {
    delivery.subscribeAllRoomMessages(() => undefined);
    sql(
      "INSERT INTO tenant_employees (id, tenant_id, account_id, name) VALUES ('e-1', 't1', 'acc-e1', 'Eve'), ('e-2', 't1', 'acc-e2', '')",
    );
    sql(
      "CREATE TRIGGER refuse_grp BEFORE UPDATE ON chat_rooms WHEN NEW.id = 'grp' BEGIN SELECT RAISE(ABORT, 'refused'); END",
    );
    const session = (event: string, content: Record<string, unknown>) => ({
      name: 'Lumo.Notice',
      code: 'Session',
      event,
      tenantId: 't1',
      eventTime: 4200,
      content,
    });
    const told: Array<readonly SessionNotice[]> = [];
    const stop = onSessionNotices((notices) => told.push(notices));
    const announced: string[][] = [];
    const listen = (event: Event) =>
      announced.push(
        (event as CustomEvent<{ rooms: Array<{ id: string }> }>).detail.rooms.map((r) => r.id),
      );
    window.addEventListener(ROOM_SNAPSHOTS_EVENT, listen);
    try {
      await pushTogether([
        session('AgentActive', { roomId: 'svc', status: 'AgentActive', agentId: 'e-9' }),
        session('Any', { status: 'AgentActive' }),
        session('Any', {
          fromId: 'hand',
          status: 'AgentStart',
          agentId: 'acc-e1',
          sessionId: 's2',
        }),
        session('Any', { roomId: 'grp', status: 'AgentStop' }),
        session('TransferCancel', { customerRoomId: 'hand', status: 'AgentActive' }),
        session('Any', { roomId: 'svc', status: 'Bogus' }),
        session('Any', { roomId: 'svc', status: 'DistributeActive', sessionId: 's3' }),
        session('Any', { roomId: 'svc', status: 'SessionTransfer', acceptorId: 'e-2' }),
      ]);
    } finally {
      stop();
      window.removeEventListener(ROOM_SNAPSHOTS_EVENT, listen);
    }
    expect(
      sql(
        "SELECT id, status, session_status, session_id, agent_id, agent_name, service_started_at, sponsor_id, is_transfer FROM chat_rooms WHERE id IN ('svc', 'hand', 'grp') ORDER BY id",
      ),
    ).toEqual([
      {
        id: 'grp',
        status: 'serving',
        session_status: null,
        session_id: null,
        agent_id: null,
        agent_name: null,
        service_started_at: null,
        sponsor_id: null,
        is_transfer: 0,
      },
      {
        id: 'hand',
        status: 'serving',
        session_status: 'AgentActive',
        session_id: 's2',
        agent_id: 'acc-e1',
        agent_name: 'Eve',
        service_started_at: 4200,
        sponsor_id: null,
        is_transfer: 0,
      },
      {
        id: 'svc',
        status: 'serving',
        session_status: 'AgentActive',
        session_id: null,
        agent_id: 'e-2',
        agent_name: null,
        service_started_at: 4200,
        sponsor_id: null,
        is_transfer: 0,
      },
    ]);
    // the notices that came in together are one run, the first included; the notice whose row
    // is refused, the one naming no room and the unknown status are left out
    expect(told.map((notices) => notices.map(({ roomId, event }) => `${roomId}:${event}`))).toEqual(
      [
        [
          'svc:AgentActive',
          'hand:AgentStart',
          'hand:TransferCancel',
          'svc:DistributeActive',
          'svc:SessionTransfer',
        ],
      ],
    );
    expect(told[0]![2]!.changes).toEqual({
      sponsorId: null,
      isTransfer: false,
      transferReason: null,
    });
    expect(announced.map((ids) => [...ids].sort())).toEqual([['hand', 'svc']]);
  });
});
