// The recovery coordinator over a schema database: cool-down and sharing, clean-only runs, the
// refreshes of each reason, and what failed steps leave in sync_queue.
import { beforeEach, describe, expect, it } from 'vitest';
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import { DATA_SYNC_COMPLETE_EVENT } from '@/db/dataSyncEvent';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import type { OfflineReplay } from './offlineReplay';
import { createRecoveryCoordinator, type RecoveryRefresh } from './recoveryCoordinator';

const CONTEXT = { onlineId: 'online-1', tenantId: 'tenant-1', token: 'tok' };

let shell: FakeShell;
let clock: number;
let calls: string[];
let syncEvents: number;
let gates: Array<() => void>;

async function accountDb() {
  await getDbClient('acc-1');
  return getAccountDb('acc-1');
}

const rows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-1');

function fakeReplay(fail = false): OfflineReplay {
  return {
    replay: async () => {
      calls.push('replay');
      if (fail) throw new Error('list refused');
      return { handledCount: 0, lastRefreshTime: 77 };
    },
    cleanOnly: async (_onlineId, refreshTime) => {
      calls.push(`clean:${refreshTime}`);
    },
  };
}

const refresh = (
  entity: RecoveryRefresh['entity'],
  fail = false,
  gated = false,
): RecoveryRefresh => ({
  entity,
  run: async (_context, reason) => {
    calls.push(`${entity}:${reason}`);
    if (gated) await new Promise<void>((resolve) => gates.push(resolve));
    if (fail) throw new Error(`${entity} broke`);
  },
});

function coordinator(options: { refreshes?: RecoveryRefresh[]; replayFails?: boolean } = {}) {
  return createRecoveryCoordinator({
    context: () => CONTEXT,
    db: accountDb,
    replay: fakeReplay(options.replayFails),
    refreshes: () =>
      options.refreshes ?? [
        refresh('chat-room-refresh'),
        refresh('task-refresh'),
        refresh('todo-refresh'),
        refresh('crm-refresh'),
      ],
    now: () => clock,
  });
}

beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  clock = 10_000;
  calls = [];
  syncEvents = 0;
  gates = [];
});
window.addEventListener(DATA_SYNC_COMPLETE_EVENT, () => (syncEvents += 1));

describe('cool-down and sharing', () => {
  it.each([
    // [second trigger's delay, forced, first still running, runs in all]
    [500, false, true, 1],
    [500, true, true, 1],
    [500, false, false, 1],
    [500, true, false, 2],
    [1000, false, false, 2],
  ])(
    'a second trigger %i ms later (forced %s, first running %s) gives %i run(s)',
    async (delay, force, running, runs) => {
      const c = coordinator({ refreshes: [refresh('todo-refresh', false, true)] });
      const first = c.triggerSocketRecovery('socket-connect');
      if (!running) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        gates.splice(0).forEach((open) => open());
        await first;
      }
      clock += delay;
      const second = c.triggerSocketRecovery('foreground', { force });
      if (running) expect(second).toBe(first);
      await new Promise((resolve) => setTimeout(resolve, 0));
      gates.splice(0).forEach((open) => open());
      await Promise.all([first, second]);
      await new Promise((resolve) => setTimeout(resolve, 0));
      gates.splice(0).forEach((open) => open());
      expect(calls.filter((call) => call === 'replay')).toHaveLength(runs);
    },
  );

  it('does nothing without a recovery context, and forgets the cool-down on reset', async () => {
    const none = createRecoveryCoordinator({
      context: () => null,
      db: accountDb,
      replay: fakeReplay(),
      refreshes: () => [],
    });
    await none.triggerSocketRecovery('socket-connect');
    expect(calls).toEqual([]);
    const c = coordinator({ refreshes: [] });
    await c.triggerSocketRecovery('socket-connect');
    c.resetSocketRecoveryCoordinator();
    clock += 10;
    await c.triggerSocketRecovery('socket-connect');
    expect(calls).toEqual(['replay', 'replay']);
  });
});

describe('a run', () => {
  it('only cleans the queue when armed, and writes its records', async () => {
    const c = coordinator();
    c.armNextSocketRecoveryAsCleanOnly();
    await c.triggerSocketRecovery('socket-connect');
    expect(calls).toEqual(['clean:10000']);
    expect(
      rows('SELECT entity, last_sync_at, last_sync_version FROM sync_metadata ORDER BY entity'),
    ).toEqual([
      {
        entity: 'socket.recovery.lastConnectAt',
        last_sync_at: 10000,
        last_sync_version: 'socket-connect',
      },
      {
        entity: 'socket.recovery.lastRunAt',
        last_sync_at: 10000,
        last_sync_version: 'socket-connect:clean-only',
      },
    ]);
    expect(syncEvents).toBe(0);
    clock += 2000;
    await c.triggerSocketRecovery('foreground');
    expect(calls).toContain('replay');
    expect(syncEvents).toBe(1);
    expect(
      rows(
        "SELECT last_sync_version FROM sync_metadata WHERE entity = 'socket.recovery.lastOfflineRefreshTime.online-1'",
      ),
    ).toEqual([{ last_sync_version: 'foreground' }]);
  });

  it('drops a clean-only mark when the trigger it was armed for starts no run of its own', async () => {
    const c = coordinator({ refreshes: [] });
    await c.triggerSocketRecovery('authenticated-startup', { force: true });
    c.armNextSocketRecoveryAsCleanOnly();
    clock += 300;
    await c.triggerSocketRecovery('socket-connect');
    clock += 5000;
    await c.triggerSocketRecovery('socket-reconnect');
    expect(calls).toEqual(['replay', 'replay']);
  });

  it.each([
    ['authenticated-startup', ['task-refresh', 'todo-refresh', 'crm-refresh']],
    ['socket-reconnect', ['chat-room-refresh', 'task-refresh', 'todo-refresh', 'crm-refresh']],
  ])('with reason %s refreshes %j', async (reason, entities) => {
    await coordinator().triggerSocketRecovery(reason, { force: true });
    expect(calls.filter((call) => call !== 'replay')).toEqual(
      entities.map((entity) => `${entity}:${reason}`),
    );
  });

  it('queues one row for a failing refresh however often it fails, and still ends with the event', async () => {
    const c = coordinator({ refreshes: [refresh('crm-refresh', true), refresh('todo-refresh')] });
    await c.triggerSocketRecovery('socket-connect');
    clock += 5000;
    await c.triggerSocketRecovery('foreground');
    expect(
      rows(
        'SELECT entity, entity_id, operation, payload, created_at, synced_at, retry_count FROM sync_queue',
      ),
    ).toEqual([
      {
        entity: 'crm-refresh',
        entity_id: 'tenant-1',
        operation: 'retry',
        payload: JSON.stringify({
          reason: 'foreground',
          onlineId: 'online-1',
          error: 'crm-refresh broke',
        }),
        created_at: 15000,
        synced_at: null,
        retry_count: 0,
      },
    ]);
    expect(calls.filter((call) => call.startsWith('todo-refresh'))).toHaveLength(2);
    expect(syncEvents).toBe(2);
  });

  it('queues a failed replay and still refreshes', async () => {
    await coordinator({
      replayFails: true,
      refreshes: [refresh('todo-refresh')],
    }).triggerSocketRecovery('socket-connect');
    expect(rows('SELECT entity, entity_id, payload FROM sync_queue')).toEqual([
      {
        entity: 'offline-replay',
        entity_id: 'online-1',
        payload: JSON.stringify({ reason: 'socket-connect', tenantId: 'tenant-1' }),
      },
    ]);
    expect(calls).toEqual(['replay', 'todo-refresh:socket-connect']);
    expect(syncEvents).toBe(1);
  });
});
