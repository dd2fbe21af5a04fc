import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerSessionAccess } from '@/api/sessionAccess';
import { wrapDbParam } from '@/shell';
import { DATA_PROFILE_TABLES, ensureDataProfile } from './dataProfile';
import { DATA_SYNC_COMPLETE_EVENT } from './dataSyncEvent';
import {
  currentDbTarget,
  getAccountDb,
  getDbClient,
  initDatabase,
  resolveDbTarget,
  setActiveAccountDb,
} from './dbLayer';
import { scanSchemaTables } from './schemaScript';
import { prepareSessionDataLayer, registerSessionSync } from './sessionDataLayer';
import { freshDataLayer, seedRowStatement } from './testSupport';

afterEach(() => registerSessionAccess(null));

describe('resolveDbTarget', { timeout: 30000 }, () => {
  it.each([
    [' AB.c ', { accountId: 'AB_c', dbName: 'lumo-AB_c' }],
    ['a\u{1F600}b', { accountId: 'a__b', dbName: 'lumo-a__b' }],
    ['   ', { accountId: null, dbName: 'lumo' }],
    ['ok_id-9', { accountId: 'ok_id-9', dbName: 'lumo-ok_id-9' }],
    [null, { accountId: null, dbName: 'lumo' }],
  ])('maps %j to its database', async (accountId, target) => {
    await freshDataLayer();
    expect(resolveDbTarget(accountId)).toEqual(target);
  });

  it('prefers an explicit null over the signed-in account, and the signed-in account over the preferred one', async () => {
    const { signedIn } = await freshDataLayer();
    await setActiveAccountDb('preferred');
    expect(resolveDbTarget().dbName).toBe('lumo-preferred');
    signedIn.accountId = ' signed ';
    expect(resolveDbTarget().dbName).toBe('lumo-signed');
    expect(resolveDbTarget(null).dbName).toBe('lumo');
  });
});

describe('database switch', { timeout: 30000 }, () => {
  it('opens one database for two calls during a switch', async () => {
    const { shell } = await freshDataLayer();
    await Promise.all([getDbClient('acc-1'), getDbClient('acc-1')]);
    expect(shell.commandCalls('db_init').map((call) => call.args)).toEqual([
      { accountId: 'acc-1' },
    ]);
  });

  it("lands a write for B made during a switch to A in B's database", async () => {
    const { shell } = await freshDataLayer();
    const toA = setActiveAccountDb('A');
    const write = getAccountDb('B').execute('INSERT INTO user_config (key, value) VALUES (?, ?)', [
      'who',
      'B',
    ]);
    await Promise.all([toA, write]);
    expect(
      shell.database?.raw("SELECT value FROM user_config WHERE key = 'who'", [], 'lumo-B'),
    ).toEqual([{ value: 'B' }]);
    expect(
      shell.database?.raw("SELECT value FROM user_config WHERE key = 'who'", [], 'lumo-A'),
    ).toEqual([]);
  });

  it('reaches the signed-in account that changed while a switch was in flight', async () => {
    const { shell, signedIn } = await freshDataLayer();
    const db = await getDbClient();
    const toOld = setActiveAccountDb('old');
    signedIn.accountId = 'new';
    await db.execute('INSERT INTO user_config (key, value) VALUES (?, ?)', ['k', 'v']);
    await toOld;
    expect(shell.database?.raw('SELECT key FROM user_config', [], 'lumo-new')).toEqual([
      { key: 'k' },
    ]);
    expect(shell.database?.raw('SELECT key FROM user_config', [], 'lumo-old')).toEqual([]);
  });

  it("rejects with the shell's text when db_init fails, keeps the previous client and retries", async () => {
    const { shell } = await freshDataLayer();
    await getDbClient('first');
    const init = shell.database!.commands.db_init;
    shell.on('db_init', () => {
      throw 'Failed to open database: disk full';
    });
    await expect(getDbClient('second')).rejects.toBe('Failed to open database: disk full');
    expect(currentDbTarget()?.dbName).toBe('lumo-first');
    shell.on('db_init', init);
    await getDbClient('second');
    expect(currentDbTarget()?.dbName).toBe('lumo-second');
    expect(shell.commandCalls('db_init')).toHaveLength(3);
  });
});

describe('desktop client parameters', { timeout: 30000 }, () => {
  it('stores a lone surrogate as U+FFFD, undefined as NULL and true as 1', async () => {
    const { shell } = await freshDataLayer();
    const db = await getDbClient();
    await db.execute('INSERT INTO room_members (id, member_id, mute) VALUES (?, ?, ?)', [
      'r\uD800x',
      undefined,
      true,
    ]);
    expect(shell.commandCalls('db_execute')[0]?.args?.params).toEqual([
      wrapDbParam('r\uD800x'),
      null,
      true,
    ]);
    expect(shell.database?.raw('SELECT id, member_id, mute FROM room_members')).toEqual([
      { id: 'r\uFFFDx', member_id: null, mute: 1 },
    ]);
  }, 10000);
});

describe('failed writes', { timeout: 30000 }, () => {
  it('logs one "[write-failed]" line without the texts and still rejects', async () => {
    await freshDataLayer();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await setActiveAccountDb('acc');
    const db = await getDbClient();
    await expect(
      db.execute('INSERT INTO missing VALUES (?, ?, ?)', ['secret-token', 7, null]),
    ).rejects.toMatch(/^Execute failed: /);
    const lines = errors.mock.calls.filter((call) => call[1] === '[write-failed]');
    expect(lines).toHaveLength(1);
    const [prefix, , details] = lines[0]!;
    expect(prefix).toBe('[DB]');
    expect(details).toMatchObject({
      operation: 'execute',
      dbName: 'lumo-acc',
      accountId: 'acc',
      sql: 'INSERT INTO missing VALUES (?, ?, ?)',
      params: [
        { index: 0, type: 'string', length: 12, hasInvalidUtf16: false, invalidUtf16Indexes: [] },
        { index: 1, type: 'number', value: 7 },
        { index: 2, type: 'null', value: null },
      ],
    });
    expect(JSON.stringify(details)).not.toContain('secret-token');
    await expect(
      db.executeBatch([{ sql: 'DELETE FROM missing', params: ['x\uDC00'] }]),
    ).rejects.toBeTruthy();
    const batch = errors.mock.calls.filter((call) => call[1] === '[write-failed]')[1]?.[2];
    expect(batch).toMatchObject({
      operation: 'executeBatch',
      statementCount: 1,
      statements: [
        {
          index: 0,
          sql: 'DELETE FROM missing',
          params: [{ hasInvalidUtf16: true, invalidUtf16Indexes: [1] }],
        },
      ],
    });
    // Reads are not logged.
    await expect(db.query('SELECT * FROM missing')).rejects.toBeTruthy();
    expect(errors.mock.calls.filter((call) => call[1] === '[write-failed]')).toHaveLength(2);
  });
});

const KEPT_TABLES = scanSchemaTables()
  .map((table) => table.name)
  .filter(
    (name) => !(DATA_PROFILE_TABLES as readonly string[]).includes(name) && name !== 'user_config',
  );

async function seedEveryTable(raw: (sql: string, params?: unknown[]) => unknown) {
  for (const table of scanSchemaTables()) {
    if (table.name === 'user_config') continue;
    const { sql, params } = seedRowStatement(table.name);
    raw(sql, params);
  }
  for (const key of [
    'sync.cursor.tasks.businessList',
    'crm.vip.refreshTime.t1.s1',
    'current_user_id',
    'crm.settings',
  ]) {
    raw('INSERT INTO user_config (key, value) VALUES (?, ?)', [key, '5']);
  }
}

function counts(raw: (sql: string) => Record<string, unknown>[], tables: readonly string[]) {
  return Object.fromEntries(
    tables.map((t) => [t, Number(raw(`SELECT COUNT(*) AS n FROM ${t}`)[0]?.n)]),
  );
}

describe('ensureDataProfile', { timeout: 30000 }, () => {
  it('empties exactly the 21 working tables and the sync cursors when the mode changes', async () => {
    const { shell } = await freshDataLayer();
    const raw = (sql: string, params?: unknown[]) => shell.database!.raw(sql, params);
    await seedEveryTable(raw);
    raw("INSERT INTO user_config (key, value) VALUES ('data_profile', 'sqlite')");
    await ensureDataProfile(await getDbClient(), 'real', () => 42);
    expect(Object.values(counts(raw, DATA_PROFILE_TABLES))).toEqual(
      DATA_PROFILE_TABLES.map(() => 0),
    );
    expect(Object.values(counts(raw, KEPT_TABLES))).toEqual(KEPT_TABLES.map(() => 1));
    expect(raw('SELECT key, value, updated_at FROM user_config ORDER BY key')).toEqual([
      { key: 'crm.settings', updated_at: expect.any(Number), value: '5' },
      { key: 'current_user_id', updated_at: expect.any(Number), value: '5' },
      { key: 'data_profile', updated_at: 42, value: 'real' },
    ]);
  }, 20000);

  it.each([
    ['the same mode', 'real'],
    ['a first run', null],
  ])(
    'empties nothing on %s',
    async (_case, stored) => {
      const { shell } = await freshDataLayer();
      const raw = (sql: string, params?: unknown[]) => shell.database!.raw(sql, params);
      await seedEveryTable(raw);
      if (stored) raw("INSERT INTO user_config (key, value) VALUES ('data_profile', ?)", [stored]);
      await ensureDataProfile(await getDbClient(), 'real');
      expect(Object.values(counts(raw, DATA_PROFILE_TABLES))).toEqual(
        DATA_PROFILE_TABLES.map(() => 1),
      );
      expect(raw("SELECT value FROM user_config WHERE key = 'data_profile'")).toEqual([
        { value: 'real' },
      ]);
      expect(raw("SELECT COUNT(*) AS n FROM user_config WHERE key GLOB 'sync.cursor.*'")).toEqual([
        { n: 1 },
      ]);
    },
    20000,
  );

  it('runs once per page through initDatabase', async () => {
    const { shell } = await freshDataLayer();
    await Promise.all([
      initDatabase({ dataProfile: 'sqlite' }),
      initDatabase({ dataProfile: 'real' }),
    ]);
    await initDatabase({ dataProfile: 'real' });
    expect(shell.commandCalls('db_init')).toHaveLength(1);
    expect(shell.database?.raw("SELECT value FROM user_config WHERE key = 'data_profile'")).toEqual(
      [{ value: 'sqlite' }],
    );
  });
});

describe('prepareSessionDataLayer', { timeout: 30000 }, () => {
  it('switches to the account, runs one sync per account and tenant, and announces its end', async () => {
    const { shell } = await freshDataLayer();
    const finishers: Array<() => void> = [];
    const sync = vi.fn(() => new Promise<void>((resolve) => finishers.push(resolve)));
    registerSessionSync(sync);
    const refreshed = vi.fn();
    window.addEventListener(DATA_SYNC_COMPLETE_EVENT, refreshed);
    const session = { accountId: 'acc-9', token: 'tok', currentTenantId: 't1' };
    const first = await prepareSessionDataLayer(session, 'real');
    const second = await prepareSessionDataLayer(session, 'real');
    const other = await prepareSessionDataLayer({ ...session, currentTenantId: 't2' }, 'real');
    expect(sync).toHaveBeenCalledTimes(2);
    expect(second.sync).toBe(first.sync);
    finishers.forEach((finish) => finish());
    await Promise.all([first.sync, other.sync]);
    expect(refreshed).toHaveBeenCalledTimes(2);
    expect(shell.database?.currentName()).toBe('lumo-acc-9');
    expect(shell.database?.raw("SELECT value FROM user_config WHERE key = 'data_profile'")).toEqual(
      [{ value: 'real' }],
    );
    window.removeEventListener(DATA_SYNC_COMPLETE_EVENT, refreshed);
  });

  it('starts no sync in sqlite mode or without a token', async () => {
    await freshDataLayer();
    const sync = vi.fn(async () => undefined);
    registerSessionSync(sync);
    expect(
      (await prepareSessionDataLayer({ accountId: 'a', token: 'tok' }, 'sqlite')).sync,
    ).toBeNull();
    expect(
      (await prepareSessionDataLayer({ accountId: 'a', token: null }, 'real')).sync,
    ).toBeNull();
    expect(sync).not.toHaveBeenCalled();
  });

  it('checks a failed sync for session loss without failing the preparation', async () => {
    const { signedIn } = await freshDataLayer();
    signedIn.accountId = 'acc';
    signedIn.token = 'tok';
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    registerSessionSync(async () => {
      throw Object.assign(new Error('token expired'), { status: 401 });
    });
    const prepared = await prepareSessionDataLayer({ accountId: 'acc', token: 'tok' }, 'real');
    await prepared.sync;
    expect(signedIn.token).toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      '[DataClient]',
      '登入後背景同步失敗:',
      expect.any(Error),
    );
  });
});
