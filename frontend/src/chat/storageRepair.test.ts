// Messages the account database refused (a full disk) are fetched from the server once it stores
// again, against the in-process dev platform, signed in as the demo secretary.
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { getDbClient } from '@/db/dbLayer';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { ChatDelivery } from './chatDelivery';
import { ChatRepository } from './chatRepository';
import { useStorageFailure } from './storageFailure';
import { SECRETARY_DB, signedInSecretary } from './testSupport';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const ROOM = 'room-svc-history';

const rows = (sql: string) => shell.database!.raw(sql, [], SECRETARY_DB);

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInSecretary(platform);
}, 30000);

/** A customer's messages as the platform stores and pushes them. */
async function incoming(count: number, text: string): Promise<SocketEnvelope[]> {
  const { messages } = (await control(platform, 'chat/incoming', 'POST', {
    roomId: ROOM,
    message: { content: { text } },
    count,
  })) as { messages: Array<Record<string, unknown>> };
  return messages.map((message) => ({
    name: 'Lumo.Message',
    code: 'Message',
    event: 'Create',
    tenantId: 'tenant-demo',
    content: { message },
    callback: () => undefined,
  }));
}

describe('refused messages', { timeout: 30000 }, () => {
  it('are fetched with the room once a later run is stored', async () => {
    await control(platform, 'chat/reseed', 'POST', { historyMessages: 599 });
    const chat = new ChatRepository();
    await chat.fetchRoomSnapshot(ROOM);
    await chat.listRoomMessages(ROOM);
    let failing = true;
    const real = await getDbClient();
    const delivery = new ChatDelivery({
      channel: () => ({
        onEveryPush: () => () => undefined,
        on: () => undefined,
        off: () => undefined,
        emit: () => undefined,
      }),
      repository: () => chat,
      db: async () => ({
        ...real,
        executeBatch: (statements) =>
          failing
            ? Promise.reject(new Error('database or disk is full'))
            : real.executeBatch(statements),
      }),
    });
    // more than one page of the room's history, refused
    for (const envelope of await incoming(150, '寫不進去的訊息-'))
      await expect(delivery.handleEnvelope(envelope)).rejects.toThrow('database or disk is full');
    expect(useStorageFailure.getState()).toEqual({
      reason: 'database or disk is full',
      refused: { [ROOM]: { from: 600, to: 749 } },
    });
    expect(
      rows(`SELECT COUNT(*) AS n FROM messages WHERE room_id = '${ROOM}' AND sequence > 599`),
    ).toEqual([{ n: 0 }]);

    failing = false;
    const [next] = await incoming(1, '空間恢復後');
    await delivery.handleEnvelope(next!);
    expect(useStorageFailure.getState()).toEqual({ reason: null, refused: {} });
    await expect
      .poll(() =>
        rows(`SELECT COUNT(*) AS n FROM messages WHERE room_id = '${ROOM}' AND sequence > 599`),
      )
      .toEqual([{ n: 151 }]);
    expect(rows(`SELECT COUNT(*) AS n FROM messages WHERE room_id = '${ROOM}'`)).toEqual([
      { n: 100 + 151 },
    ]);
  });
});
