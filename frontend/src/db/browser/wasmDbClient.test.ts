import 'fake-indexeddb/auto';
import type { Database } from 'sql.js';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadSql } from '@/test/fakeDatabase';
import { SCHEMA_SQL } from '../schemaScript';
import {
  indexedDbFileStore,
  UNREADABLE_FILE_KEY,
  type DatabaseFileStore,
} from './indexedDbFileStore';
import { setSqlEngineLoader } from './sqlEngine';
import { SAVE_DELAY_MS, WasmDbClient } from './wasmDbClient';

let counter = 0;
const uniqueName = () => `lumo-test-${(counter += 1)}`;

beforeAll(() => setSqlEngineLoader(loadSql));
afterAll(() => setSqlEngineLoader(null));
afterEach(() => vi.useRealTimers());

async function sqliteFile(setUp: (db: Database) => void): Promise<Uint8Array> {
  const SQL = await loadSql();
  const db = new SQL.Database();
  setUp(db);
  const bytes = db.export();
  db.close();
  return bytes;
}

async function layoutOf(db: { query: (sql: string) => Promise<Record<string, unknown>[]> }) {
  return db.query(
    "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
  );
}

function countingStore(): DatabaseFileStore & { writes: string[] } {
  const writes: string[] = [];
  return {
    writes,
    read: (name, key) => indexedDbFileStore.read(name, key),
    async write(name, bytes, key) {
      writes.push(key ?? 'data');
      await indexedDbFileStore.write(name, bytes, key);
    },
  };
}

describe('WasmDbClient', { timeout: 30000 }, () => {
  it('stores the database in IndexedDB after the first save', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const dbName = uniqueName();
    const client = new WasmDbClient({ dbName });
    await client.execute("INSERT INTO user_config (key, value) VALUES ('data_profile', ?)", [
      'real',
    ]);
    expect(await indexedDbFileStore.read(dbName)).toBeNull();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    await vi.waitFor(async () => expect(await indexedDbFileStore.read(dbName)).not.toBeNull(), {
      timeout: 10000,
    });
    const SQL = await loadSql();
    const stored = new SQL.Database((await indexedDbFileStore.read(dbName))!);
    expect(
      stored.exec("SELECT value FROM user_config WHERE key = 'data_profile'")[0]?.values,
    ).toEqual([['real']]);
    stored.close();
  });

  it('saves two writes 300 ms apart once, a second after the last', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = countingStore();
    const client = new WasmDbClient({ dbName: uniqueName(), store });
    await client.execute("INSERT INTO search_history VALUES ('a', 'x', 1)");
    await vi.advanceTimersByTimeAsync(300);
    await client.execute("INSERT INTO search_history VALUES ('b', 'y', 2)");
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(store.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(store.writes).toEqual(['data']), { timeout: 10000 });
  });

  it('fails every call with the error of a failed initialisation, which is not retried', async () => {
    const read = vi.fn(async () => {
      throw new Error('IndexedDB unavailable');
    });
    const client = new WasmDbClient({
      dbName: uniqueName(),
      store: { read, write: async () => undefined },
    });
    await expect(client.query('SELECT 1')).rejects.toThrow('IndexedDB unavailable');
    await expect(client.execute('SELECT 1')).rejects.toThrow('IndexedDB unavailable');
    await expect(client.executeBatch([])).rejects.toThrow('IndexedDB unavailable');
    expect(read).toHaveBeenCalledTimes(1);
  });

  it('creates a fresh database exactly as the schema script does, foreign keys on', async () => {
    const client = new WasmDbClient({ dbName: uniqueName() });
    const SQL = await loadSql();
    const reference = new SQL.Database();
    reference.exec(SCHEMA_SQL);
    const expected = reference
      .exec(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
      )[0]!
      .values.map(([type, name, tbl_name, sql]) => ({ type, name, tbl_name, sql }));
    reference.close();
    expect(await layoutOf(client)).toEqual(expected);
    expect(await client.query('PRAGMA foreign_keys')).toEqual([{ foreign_keys: 1 }]);
    await client.executeBatch([
      { sql: "INSERT INTO tenant_conversations (id, customer) VALUES ('c1', 'x')" },
      { sql: "INSERT INTO tenant_messages (id, conversation_id, type) VALUES ('m1', 'c1', 'ai')" },
    ]);
    await client.execute("DELETE FROM tenant_conversations WHERE id = 'c1'");
    expect(await client.query('SELECT id FROM tenant_messages')).toEqual([]);
  });

  it("binds by the shell's mapping and rolls a failed batch back", async () => {
    const client = new WasmDbClient({ dbName: uniqueName() });
    await client.execute(
      'INSERT INTO room_members (id, member_id, mute, last_message) VALUES (?, ?, ?, ?)',
      ['r\uD800', undefined, true, { b: [1], a: 2 }],
    );
    expect(
      await client.query('SELECT id, member_id, mute, last_message FROM room_members'),
    ).toEqual([{ id: 'r\uFFFD', member_id: null, mute: 1, last_message: '{"a":2,"b":[1]}' }]);
    await expect(
      client.executeBatch([
        { sql: "INSERT INTO search_history VALUES ('k', 'x', 1)" },
        { sql: 'INSERT INTO nowhere VALUES (1)' },
      ]),
    ).rejects.toThrow(/nowhere/);
    expect(await client.query('SELECT id FROM search_history')).toEqual([]);
  });
});

interface LayoutCase {
  name: string;
  setUp: (db: Database) => void;
  check: (client: WasmDbClient) => Promise<void>;
}

const OLD_LAYOUTS: LayoutCase[] = [
  {
    name: 'team tables renamed with their rows',
    setUp: (db) => {
      db.run('CREATE TABLE team_conversations (id TEXT PRIMARY KEY, customer TEXT NOT NULL)');
      db.run("INSERT INTO team_conversations VALUES ('c1', 'Amy')");
      db.run(
        'CREATE TABLE team_messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, type TEXT NOT NULL)',
      );
    },
    check: async (client) => {
      expect(await client.query('SELECT id, customer, channel FROM tenant_conversations')).toEqual([
        { id: 'c1', customer: 'Amy', channel: null },
      ]);
      expect(await client.query("SELECT name FROM sqlite_master WHERE name LIKE 'team_%'")).toEqual(
        [],
      );
    },
  },
  {
    name: 'old todos rebuilt with the current account and tenant',
    setUp: (db) => {
      db.run('CREATE TABLE user_config (key TEXT PRIMARY KEY, value TEXT NOT NULL)');
      db.run("INSERT INTO user_config VALUES ('current_user_id', 'acc-1')");
      db.run(
        'CREATE TABLE auth_sessions (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, token TEXT NOT NULL, current_tenant_id TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)',
      );
      db.run("INSERT INTO auth_sessions VALUES ('tok', 'acc-1', 'tok', 'ten-1', 1, 1)");
      db.run(
        'CREATE TABLE todos (id TEXT PRIMARY KEY, content TEXT, reminder_time INTEGER, status TEXT, created_at INTEGER, updated_at INTEGER, is_deleted INTEGER)',
      );
      db.run(
        "INSERT INTO todos VALUES ('t1', 'call back', 500, 'completed', 10, 20, 0), ('t2', 'write', NULL, 'pending', 11, 30, 1), ('t3', 'x', NULL, 'Other', 12, NULL, 0)",
      );
    },
    check: async (client) => {
      expect(
        await client.query(
          'SELECT id, title, remind_time, status, create_time, update_time, delete_time, account_id, tenant_id FROM todos ORDER BY id',
        ),
      ).toEqual([
        {
          id: 't1',
          title: 'call back',
          remind_time: 500,
          status: 'Done',
          create_time: 10,
          update_time: 20,
          delete_time: null,
          account_id: 'acc-1',
          tenant_id: 'ten-1',
        },
        {
          id: 't2',
          title: 'write',
          remind_time: null,
          status: 'Progress',
          create_time: 11,
          update_time: 30,
          delete_time: 30,
          account_id: 'acc-1',
          tenant_id: 'ten-1',
        },
        {
          id: 't3',
          title: 'x',
          remind_time: null,
          status: 'Other',
          create_time: 12,
          update_time: null,
          delete_time: null,
          account_id: 'acc-1',
          tenant_id: 'ten-1',
        },
      ]);
    },
  },
  {
    name: 'contact_labels rebuilt keeping the label pairs',
    setUp: (db) => {
      db.run('CREATE TABLE contact_labels (label_id TEXT, contact_id TEXT)');
      db.run("INSERT INTO contact_labels VALUES ('l1', 'c1'), (NULL, 'c2'), ('l2', NULL)");
    },
    check: async (client) => {
      expect(
        await client.query('SELECT label_id, contact_id, updated_at FROM contact_labels'),
      ).toEqual([{ label_id: 'l1', contact_id: 'c1', updated_at: 7 }]);
    },
  },
  {
    name: 'auth_sessions with user_id kept, account_id copied',
    setUp: (db) => {
      db.run(
        'CREATE TABLE auth_sessions (id TEXT PRIMARY KEY, user_id TEXT, token TEXT NOT NULL, created_at INTEGER, updated_at INTEGER)',
      );
      db.run("INSERT INTO auth_sessions VALUES ('tok', 'u-1', 'tok', 1, 2)");
    },
    check: async (client) => {
      expect(
        await client.query(
          'SELECT id, account_id, current_tenant_id, current_tenant_info FROM auth_sessions',
        ),
      ).toEqual([
        { id: 'tok', account_id: 'u-1', current_tenant_id: null, current_tenant_info: null },
      ]);
    },
  },
  {
    name: 'tasks without owners restart their cursor',
    setUp: (db) => {
      db.run('CREATE TABLE user_config (key TEXT PRIMARY KEY, value TEXT NOT NULL)');
      db.run(
        "INSERT INTO user_config VALUES ('sync.cursor.tasks.businessList', '123'), ('sync.cursor.tasks.businessList:t:a', '9'), ('other', '5')",
      );
      db.run(
        'CREATE TABLE tasks (id TEXT PRIMARY KEY, task_number INTEGER NOT NULL, task_name TEXT NOT NULL, task_room_id TEXT NOT NULL, created_at INTEGER NOT NULL, last_update_time INTEGER NOT NULL)',
      );
      db.run("INSERT INTO tasks VALUES ('k1', 1, 'n', 'room', 1, 1)");
    },
    check: async (client) => {
      expect(await client.query('SELECT key, value FROM user_config ORDER BY key')).toEqual([
        { key: 'other', value: '5' },
        { key: 'sync.cursor.tasks.businessList', value: '0' },
        { key: 'sync.cursor.tasks.businessList:t:a', value: '0' },
      ]);
      expect(await client.query('SELECT business_id, owner_id, updated_at FROM tasks')).toEqual([
        { business_id: 'k1', owner_id: null, updated_at: expect.any(Number) },
      ]);
    },
  },
  {
    name: 'search pieces of the stored names, aliases and companies',
    setUp: (db) => {
      db.run(
        'CREATE TABLE clients (id TEXT PRIMARY KEY, name TEXT NOT NULL, alias TEXT, service_number_id TEXT NOT NULL, joined_at INTEGER NOT NULL, last_interaction INTEGER NOT NULL)',
      );
      db.run(
        "INSERT INTO clients VALUES ('c1', 'Abcd', '老客戶', 's', 1, 1), ('c2', 'xy', NULL, 's', 1, 1)",
      );
      db.run('CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT NOT NULL, company TEXT)');
      db.run("INSERT INTO customers VALUES ('c1', 'Abcd', '大公司')");
    },
    check: async (client) => {
      const pieces = async () => [
        ...(await client.query(
          'SELECT gram, client_id AS id FROM client_search_grams ORDER BY id, gram',
        )),
        ...(await client.query('SELECT gram, customer_id AS id FROM customer_search_grams')),
      ];
      expect(await pieces()).toEqual([
        { gram: 'abc', id: 'c1' },
        { gram: 'bcd', id: 'c1' },
        { gram: '老客戶', id: 'c1' },
        { gram: '大公司', id: 'c1' },
      ]);
      // from then on the triggers keep them
      await client.execute("UPDATE clients SET name = 'Wxyz', alias = NULL WHERE id = 'c1'");
      expect((await pieces()).slice(0, 2)).toEqual([
        { gram: 'wxy', id: 'c1' },
        { gram: 'xyz', id: 'c1' },
      ]);
    },
  },
  {
    name: 'serving_by renamed to agent_name',
    setUp: (db) => {
      db.run('CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, name TEXT NOT NULL, serving_by TEXT)');
      db.run("INSERT INTO chat_rooms VALUES ('r1', 'Room', 'Bob')");
    },
    check: async (client) => {
      expect(
        await client.query('SELECT id, agent_name, room_type, status FROM chat_rooms'),
      ).toEqual([{ id: 'r1', agent_name: 'Bob', room_type: null, status: null }]);
      expect(await client.query('SELECT id, name, type FROM rooms')).toEqual([
        { id: 'r1', name: 'Room', type: null },
      ]);
    },
  },
];

describe('WasmDbClient on files of older versions', { timeout: 30000 }, () => {
  it.each(OLD_LAYOUTS)('repairs: $name', async ({ setUp, check }) => {
    const dbName = uniqueName();
    await indexedDbFileStore.write(dbName, await sqliteFile(setUp));
    vi.spyOn(Date, 'now').mockReturnValue(7);
    const client = new WasmDbClient({ dbName });
    await check(client);
    await client.close();
  });

  it('keeps the columns the backfills do not copy across two loads', async () => {
    const dbName = uniqueName();
    const first = new WasmDbClient({ dbName });
    await first.execute("INSERT INTO customers (id, name, phone) VALUES ('c1', 'Amy', '0911')");
    await first.execute(
      "INSERT INTO contacts (id, name, age, is_favorite) VALUES ('c1', 'old', 30, 1)",
    );
    await first.close();
    const second = new WasmDbClient({ dbName });
    await second.close();
    const third = new WasmDbClient({ dbName });
    expect(await third.query('SELECT id, name, phone, age, is_favorite FROM contacts')).toEqual([
      { id: 'c1', name: 'Amy', phone: '0911', age: 30, is_favorite: 1 },
    ]);
  });

  it('keeps an unreadable stored file aside and starts afresh', async () => {
    const dbName = uniqueName();
    const garbage = new TextEncoder().encode('this is not a database file at all, not even close');
    await indexedDbFileStore.write(dbName, garbage);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const client = new WasmDbClient({ dbName });
    expect(await client.query('SELECT COUNT(*) AS n FROM user_config')).toEqual([{ n: 0 }]);
    expect(warn).toHaveBeenCalledWith(
      '[DB]',
      'Failed to load existing database, recreating:',
      expect.anything(),
    );
    expect(Array.from((await indexedDbFileStore.read(dbName, UNREADABLE_FILE_KEY)) ?? [])).toEqual(
      Array.from(garbage),
    );
    await client.close();
    expect(Array.from((await indexedDbFileStore.read(dbName)) ?? [])).not.toEqual(
      Array.from(garbage),
    );
  });
});
