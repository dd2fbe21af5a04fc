// The synchronisation statements on a schema database: cursor values, memo rows and clears,
// and the retry rows of failed steps.
import { beforeEach, describe, expect, it } from 'vitest';
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import type { TodoPage } from '@/todos/todoServer';
import { EMPLOYEE_CURSOR_KEY, syncColleagues } from './colleagues';
import { memoRowStatement, syncMemos, TODO_CURSOR_KEY } from './memoStatements';
import { queueSyncRetry } from '@/realtime/recoveryRecords';
import { cursorValue } from './valueRules';

let shell: FakeShell;
let db: DbClient;
const rows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-1');
const SCOPED_KEY = `${TODO_CURSOR_KEY}:t1:acc-1`;

beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  await getDbClient('acc-1');
  db = getAccountDb('acc-1');
});

async function signInLocally(tenantId: string | null) {
  await db.execute(
    "INSERT OR REPLACE INTO user_config (key, value, updated_at) VALUES ('current_user_id', 'acc-1', 1)",
  );
  if (tenantId) {
    await db.execute(
      'INSERT INTO auth_sessions (token, account_id, current_tenant_id, created_at, updated_at) VALUES (?, ?, ?, 1, 1)',
      ['tok', 'acc-1', tenantId],
    );
  }
}

const page = (items: TodoPage['items'], refreshTime: number, hasNextPage = false): TodoPage => ({
  items,
  refreshTime,
  hasNextPage,
});

describe('cursor values', () => {
  it.each([
    [12, 12],
    ['34', 34],
    [' 5 ', 5],
    [-3, 0],
    ['abc', 0],
    ['', 0],
    [null, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])('%j reads as %i', (raw, expected) => {
    expect(cursorValue(raw)).toBe(expected);
  });
});

describe('memo rows', () => {
  it.each([
    [
      'a completed memo',
      { id: 'm', status: 'Done', content: 'c', title: 't' },
      { status: 'Done', title: 'c' },
    ],
    [
      'a memo with a complete time',
      { id: 'm', completeTime: 5, title: 't' },
      { status: 'Done', title: 't' },
    ],
    [
      'an open memo of another tenant',
      { id: 'm', tenantId: 'other' },
      { status: 'Progress', tenant_id: 'other' },
    ],
    [
      'a memo without tenant takes the scope',
      { id: 'm' },
      { status: 'Progress', tenant_id: 't1', account_id: 'acc-1' },
    ],
  ])('%s', async (_label, todo, expected) => {
    const statement = memoRowStatement(todo, { accountId: 'acc-1', tenantId: 't1' });
    await db.execute(statement.sql, statement.params);
    expect(rows('SELECT * FROM todos')[0]).toMatchObject(expected);
  });

  it('clears only the scope at cursor 0, and everything with the other cursors when the scope is unknown', async () => {
    await db.executeBatch([
      {
        sql: "INSERT INTO todos (id, account_id, tenant_id) VALUES ('mine', 'acc-1', 't1'), ('theirs', 'acc-2', 't2')",
      },
      {
        sql: "INSERT INTO user_config (key, value) VALUES (?, '9'), ('other', 'x')",
        params: [`${TODO_CURSOR_KEY}:t2:acc-2`],
      },
    ]);
    await signInLocally('t1');
    await syncMemos(db, { fetchPage: async () => page([{ id: 'new' }], 40), now: () => 7 });
    expect(rows('SELECT id FROM todos ORDER BY id')).toEqual([{ id: 'new' }, { id: 'theirs' }]);
    expect(rows(`SELECT value FROM user_config WHERE key = '${SCOPED_KEY}'`)).toEqual([
      { value: '40' },
    ]);
    await db.execute('DELETE FROM auth_sessions');
    await syncMemos(db, { fetchPage: async () => page([{ id: 'bare' }], 50), now: () => 8 });
    expect(rows('SELECT id FROM todos')).toEqual([{ id: 'bare' }]);
    expect(rows('SELECT key, value FROM user_config ORDER BY key')).toEqual([
      { key: 'current_user_id', value: 'acc-1' },
      { key: 'other', value: 'x' },
      { key: TODO_CURSOR_KEY, value: '50' },
    ]);
  });

  it.each([
    ['the scope known', 't1'],
    ['the scope unknown', null],
  ])(
    'keeps a memo written while the cursor-0 run waited for its page, with %s',
    async (_label, tenantId) => {
      await db.execute(
        "INSERT INTO todos (id, account_id, tenant_id) VALUES ('stale', 'acc-1', 't1')",
      );
      await signInLocally(tenantId);
      await syncMemos(db, {
        fetchPage: async () => {
          await db.execute(
            "INSERT INTO todos (id, account_id, tenant_id) VALUES ('written-meanwhile', 'acc-1', 't1')",
          );
          return page([{ id: 'listed' }], 40);
        },
      });
      expect(rows('SELECT id FROM todos ORDER BY id')).toEqual([
        { id: 'listed' },
        { id: 'written-meanwhile' },
      ]);
    },
  );

  it('pages while a next page advances, and keeps the old cursor on a stalled answer', async () => {
    await signInLocally('t1');
    await db.execute('INSERT INTO user_config (key, value, updated_at) VALUES (?, ?, 1)', [
      SCOPED_KEY,
      '10',
    ]);
    const asked: number[] = [];
    await syncMemos(db, {
      fetchPage: async ({ refreshTime }) => {
        asked.push(refreshTime);
        return refreshTime < 30
          ? page([{ id: `m${refreshTime}` }], refreshTime + 10, true)
          : page([], 30, true);
      },
    });
    expect(asked).toEqual([10, 20, 30]);
    expect(rows('SELECT id FROM todos ORDER BY id')).toEqual([{ id: 'm10' }, { id: 'm20' }]);
    expect(rows(`SELECT value FROM user_config WHERE key = '${SCOPED_KEY}'`)).toEqual([
      { value: '30' },
    ]);
  });
});

describe('retry rows', () => {
  it('keeps one pending row per entity and id, refreshing its payload and time', async () => {
    const retry = (entityId: string, now: number, error: string) =>
      queueSyncRetry(db, { entity: 'task-refresh', entityId, payload: { error }, now });
    await retry('t1', 1, 'first');
    await retry('t1', 2, 'second');
    await retry('t2', 3, 'other tenant');
    await db.execute("UPDATE sync_queue SET synced_at = 9 WHERE entity_id = 't2'");
    await retry('t2', 4, 'after the sync');
    expect(
      rows(
        'SELECT entity_id, payload, created_at, synced_at, retry_count FROM sync_queue ORDER BY id',
      ),
    ).toEqual([
      {
        entity_id: 't1',
        payload: '{"error":"second"}',
        created_at: 2,
        synced_at: null,
        retry_count: 0,
      },
      {
        entity_id: 't2',
        payload: '{"error":"other tenant"}',
        created_at: 3,
        synced_at: 9,
        retry_count: 0,
      },
      {
        entity_id: 't2',
        payload: '{"error":"after the sync"}',
        created_at: 4,
        synced_at: null,
        retry_count: 0,
      },
    ]);
  });
});

describe('colleagues', () => {
  it('clears every tenant at cursor 0, pages while it advances, and keeps the rows from a later cursor', async () => {
    await db.execute(
      "INSERT INTO tenant_employees (id, tenant_id, name, is_deleted) VALUES ('old', 'other-tenant', 'Old', 0)",
    );
    const asked: number[] = [];
    const owners = await syncColleagues(
      db,
      async ({ refreshTime }) => {
        asked.push(refreshTime);
        if (refreshTime === 0)
          return {
            items: [{ id: 'e1', accountId: 'a1', name: 'One', tenantId: 't1' }],
            refreshTime: 10,
            hasNextPage: true,
          };
        return {
          items: [{ id: 'e2', name: 'Two', tenantId: 't1', avatarId: 'av' }],
          refreshTime: 20,
          hasNextPage: false,
        };
      },
      () => 99,
    );
    expect(asked).toEqual([0, 10]);
    expect(
      rows('SELECT id, account_id, updated_at, synced_at FROM tenant_employees ORDER BY id'),
    ).toEqual([
      { id: 'e1', account_id: 'a1', updated_at: 99, synced_at: 20 },
      { id: 'e2', account_id: null, updated_at: 99, synced_at: 20 },
    ]);
    expect([...owners.keys()]).toEqual(['e1', 'a1', 'e2']);
    await syncColleagues(db, async () => ({
      items: [{ id: 'e3', tenantId: 't2' }],
      refreshTime: 20,
      hasNextPage: true,
    }));
    expect(rows('SELECT id FROM tenant_employees ORDER BY id')).toEqual([
      { id: 'e1' },
      { id: 'e2' },
      { id: 'e3' },
    ]);
    expect(rows(`SELECT value FROM user_config WHERE key = '${EMPLOYEE_CURSOR_KEY}'`)).toEqual([
      { value: '20' },
    ]);
  });
});
