// The set-up of the chat delivery tests: a fresh account database with three rooms, a socket
// channel that records what is sent, a delivery over them, and pushing envelopes through it.
import { afterEach, beforeEach } from 'vitest';
import { registerSessionAccess } from '@/api/sessionAccess';
import { getDbClient, setActiveAccountDb } from '@/db/dbLayer';
import type { DbClient, DbStatement } from '@/db/dbTypes';
import { freshDataLayer } from '@/db/testSupport';
import { SOCKET_MESSAGE } from '@/realtime/socketClient';
import type { SocketAck, SocketEnvelope } from '@/realtime/socketEnvelope';
import { useTenantStore } from '@/tenant/tenantStore';
import type { FakeShell } from '@/test/fakeShell';
import { ChatDelivery, type DeliveryChannel } from '../chatDelivery';
import { ChatRepository } from '../chatRepository';

export let shell: FakeShell;
export let delivery: ChatDelivery;
export const handlers = new Map<string, Set<(...args: unknown[]) => void>>();
export const emitted: Array<[string, unknown]> = [];
export const channel: DeliveryChannel = {
  onEveryPush: (handler) => {
    channel.on(SOCKET_MESSAGE, handler as (...args: unknown[]) => void);
    return () => channel.off(SOCKET_MESSAGE, handler as (...args: unknown[]) => void);
  },
  on: (event, handler) => handlers.set(event, (handlers.get(event) ?? new Set()).add(handler)),
  off: (event, handler) => handlers.get(event)?.delete(handler),
  emit: (event, payload) => emitted.push([event, payload]),
};
export const sql = (text: string) => shell.database!.raw(text);

/** Pushes an envelope to every listener; answers the acknowledgements it got. */
export async function push(envelope: Omit<SocketEnvelope, 'callback'>): Promise<SocketAck[]> {
  const acks: SocketAck[] = [];
  for (const handler of handlers.get(SOCKET_MESSAGE) ?? [])
    handler({ ...envelope, callback: (ack: SocketAck) => acks.push(ack) });
  await settled();
  return acks;
}

/** Everything pushed to the channel so far is handled: stored, acknowledged, delivered. */
export function settled(): Promise<void> {
  return delivery.whenIdle();
}

/** Pushes the envelopes in one go (one task), as a socket read hands over a burst. */
export async function pushTogether(
  envelopes: Array<Omit<SocketEnvelope, 'callback'>>,
): Promise<void> {
  for (const envelope of envelopes)
    for (const handler of handlers.get(SOCKET_MESSAGE) ?? [])
      handler({ ...envelope, callback: () => undefined });
  await settled();
}

/** Every test starts on a fresh database and delivery. */
export function installDeliveryTestbed(): void {
  beforeEach(async () => {
    ({ shell } = await freshDataLayer());
    await setActiveAccountDb('acc-1');
    handlers.clear();
    emitted.length = 0;
    useTenantStore.setState({
      context: {
        accountId: 'acc-1',
        tenants: [],
        currentTenantId: 't1',
        currentTenantInfo: null,
        currentEmployee: null,
      },
    });
    const repository = new ChatRepository();
    delivery = new ChatDelivery({
      channel: () => channel,
      repository: () => repository,
      now: () => 5000,
    });
    sql(
      "INSERT INTO chat_rooms (id, name, status, room_type, tenant_id, unread_count) VALUES ('svc', 'Ann', 'serving', 'SERVICES', 't1', 2)",
    );
    sql(
      "INSERT INTO chat_rooms (id, name, status, room_type, tenant_id, sponsor_id, is_transfer, transfer_reason) VALUES ('hand', 'Bo', 'serving', 'SERVICES', 't1', 'e-9', 1, 'too_busy')",
    );
    sql(
      "INSERT INTO chat_rooms (id, name, status, room_type, tenant_id) VALUES ('grp', 'G', 'serving', 'LINE_GROUP', 't1')",
    );
  });
  afterEach(() => {
    registerSessionAccess(null);
    useTenantStore.setState({ context: null });
  });
}

export const create = (message: Record<string, unknown>, tenantId = 't1') => ({
  name: 'Lumo.Message',
  code: 'Message',
  event: 'Create',
  tenantId,
  content: { message },
});

/** A customer's text Create of the room, its sequence also its time after 4000. */
export const textCreate = (id: string, sequence: number, roomId = 'svc', words = id) =>
  create({
    id,
    roomId,
    type: 'Text',
    sequence,
    sendTime: 4000 + sequence,
    content: { text: words },
  });

/** A delivery of its own whose batches of writes go through `write` to the database. */
export async function writingThrough(
  write: (statements: readonly DbStatement[], real: DbClient) => Promise<void>,
): Promise<ChatDelivery> {
  const real = await getDbClient();
  return new ChatDelivery({
    channel: () => channel,
    repository: () => new ChatRepository(),
    now: () => 5000,
    db: async () => ({ ...real, executeBatch: (statements) => write(statements, real) }),
  });
}
