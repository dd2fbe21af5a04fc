// The database object beside the bare command wrappers on the same invoker (goal: within 1.1x),
// and the browser client's batch beside raw sql.js in one transaction (goal: within 1.5x).
// One run each: npm run bench
import 'fake-indexeddb/auto';
import { bench, describe } from 'vitest';
import { getDbClient, resetDbLayerForTests } from '@/db/dbLayer';
import { setSqlEngineLoader } from '@/db/browser/sqlEngine';
import { WasmDbClient } from '@/db/browser/wasmDbClient';
import { dbExecute, dbExecuteBatch } from '@/shell';
import { loadSql } from '@/test/fakeDatabase';
import { installFakeShell } from '@/test/fakeShell';

const COUNT = 10_000;
const INSERT = 'INSERT OR REPLACE INTO search_history (id, keyword, timestamp) VALUES (?, ?, ?)';
const rows = Array.from({ length: COUNT }, (_, i) => ({
  sql: INSERT,
  params: [`id-${i}`, `keyword ${i}`, i],
}));
const once = { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 };

// A fresh shell, warmed up so that neither side pays for the first compilation.
async function freshShell() {
  resetDbLayerForTests();
  await installFakeShell({ database: true });
  const db = await getDbClient();
  for (const row of rows.slice(0, 500)) {
    await db.execute(row.sql, row.params);
    await dbExecute(row.sql, row.params);
  }
}

describe(`${COUNT} execute calls`, () => {
  bench(
    'database object',
    async () => {
      const db = await getDbClient();
      for (const row of rows) await db.execute(row.sql, row.params);
    },
    { ...once, setup: freshShell },
  );
  bench(
    'bare wrapper',
    async () => {
      for (const row of rows) await dbExecute(row.sql, row.params);
    },
    { ...once, setup: freshShell },
  );
});

describe(`one executeBatch of ${COUNT} inserts`, () => {
  bench(
    'database object',
    async () => {
      await (await getDbClient()).executeBatch(rows);
    },
    { ...once, setup: freshShell },
  );
  bench(
    'bare wrapper',
    async () => {
      await dbExecuteBatch(rows);
    },
    { ...once, setup: freshShell },
  );
});

describe(`browser client: one executeBatch of ${COUNT} inserts`, () => {
  let client: WasmDbClient | null = null;
  let counter = 0;
  bench(
    'WasmDbClient',
    async () => {
      await client!.executeBatch(rows);
    },
    {
      ...once,
      setup: async () => {
        setSqlEngineLoader(loadSql);
        counter += 1;
        client = new WasmDbClient({ dbName: `bench-${counter}` });
        await client.query('SELECT 1');
      },
    },
  );
  bench(
    'raw sql.js in one transaction',
    async () => {
      const SQL = await loadSql();
      const db = new SQL.Database();
      db.run(
        'CREATE TABLE search_history (id TEXT PRIMARY KEY, keyword TEXT NOT NULL, timestamp INTEGER NOT NULL)',
      );
      db.run('BEGIN TRANSACTION');
      for (const row of rows) db.run(row.sql, row.params);
      db.run('COMMIT');
      db.close();
    },
    once,
  );
});
