// The database commands called from the main window's page of the real application; the rows
// are then read from the account's database file with the sqlite3 CLI.
//   node db_page_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, sqliteRows } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: db_page_test.mjs <LumoDesktop>');

const accountId = 'acc-e2e-42';
const wrappedText = '第一行\n"quoted" \u2028 end';
const wrapped = { __lumoDbParam: 'string', encoding: 'base64', value: Buffer.from(wrappedText, 'utf8').toString('base64') };

let app;
before(async () => {
  app = await LumoApp.start(appBinary);
  // The front end opens the default database at start; the account switch below comes after.
  await app.dataLayerReady();
});
after(async () => {
  await app?.stop();
});

it('opens the account database and writes rows with parameters', async () => {
  assert.equal(await app.value('db_init', { accountId }), null);
  await app.value('db_execute', {
    sql: 'CREATE TABLE e2e_note (id INTEGER PRIMARY KEY, zeta TEXT, alpha TEXT, meta TEXT)',
    params: [],
  });
  assert.equal(
    await app.value('db_execute', {
      sql: 'INSERT INTO e2e_note (id, zeta, alpha, meta) VALUES (?, ?, ?, ?)',
      params: [1, wrapped, 'plain', { b: 2, a: 1 }],
    }),
    1,
  );
  assert.equal(
    await app.value('db_execute_batch', {
      statements: [
        { sql: 'INSERT INTO e2e_note (id, zeta, alpha) VALUES (?, ?, ?)', params: [2, 'z2', 'a2'] },
        { sql: 'INSERT INTO e2e_note (id, zeta, alpha) VALUES (?, ?, ?)', params: [3, 'z3', null] },
        { sql: 'UPDATE e2e_note SET alpha = ? WHERE id = ?', params: ['a3', 3] },
      ],
    }),
    null,
  );
});

it('reads the rows back, keys sorted', async () => {
  const rows = await app.value('db_query', { sql: 'SELECT id, zeta, alpha, meta FROM e2e_note ORDER BY id', params: [] });
  assert.deepEqual(rows, [
    { alpha: 'plain', id: 1, meta: '{"a":1,"b":2}', zeta: wrappedText },
    { alpha: 'a2', id: 2, meta: null, zeta: 'z2' },
    { alpha: 'a3', id: 3, meta: null, zeta: 'z3' },
  ]);
  const text = await app.json('db_query', { sql: 'SELECT zeta, id, meta, alpha FROM e2e_note WHERE id = 2', params: [] });
  assert.equal(text, '[{"alpha":"a2","id":2,"meta":null,"zeta":"z2"}]');
  const cases = [
    { args: { sql: 'SELECT zeta, id FROM e2e_note WHERE id = ?', params: [2] }, expected: '{"id":2,"zeta":"z2"}' },
    { args: { sql: 'SELECT zeta FROM e2e_note WHERE id > ? ORDER BY id', params: [1] }, expected: '{"zeta":"z2"}' },
    { args: { sql: 'SELECT id FROM e2e_note WHERE id = ?', params: [99] }, expected: 'null' },
  ];
  for (const { args, expected } of cases) assert.equal(await app.json('db_query_one', args), expected, args.sql);
});

it('rejects a query without params with the framework text', async () => {
  assert.deepEqual(await app.invoke('db_query', { sql: 'SELECT 1' }), {
    ok: false,
    error: 'invalid args `params` for command `db_query`: command db_query missing required key params',
  });
});

it('refuses ATTACH and VACUUM INTO from the page and creates no file', async () => {
  const before = readdirSync(app.dataDir).sort();
  const target = path.join(app.dataDir, 'copy.db');
  const cookies = path.join(app.home, '.local/share/com.lumo.desktop/cookies.sqlite');
  for (const [cmd, sql] of [
    ['db_execute', `ATTACH DATABASE '${target}' AS stolen`],
    ['db_execute', `ATTACH DATABASE '${cookies}' AS cookies`],
    ['db_query', `ATTACH DATABASE 'file:${target}?mode=rwc' AS stolen`],
    ['db_execute', `VACUUM INTO '${target}'`],
    ['db_execute', 'PRAGMA writable_schema = ON'],
  ]) {
    const answer = await app.invoke(cmd, { sql, params: [] });
    assert.equal(answer.ok, false, sql);
    assert.match(answer.error, /not authorized|authorization denied/, sql);
  }
  const batch = await app.invoke('db_execute_batch', {
    statements: [{ sql: `VACUUM INTO '${target}'`, params: [] }],
  });
  assert.equal(batch.ok, false);
  assert.equal(existsSync(target), false);
  assert.deepEqual(readdirSync(app.dataDir).sort(), before);
});

it('commits writes made after a BEGIN the page left open', async () => {
  assert.equal(await app.value('db_execute', { sql: 'BEGIN', params: [] }), 0);
  assert.equal(await app.value('db_execute', { sql: "INSERT INTO e2e_note (id, zeta) VALUES (10, 'after-begin')", params: [] }), 1);
  assert.equal(await app.value('db_execute', { sql: "INSERT INTO e2e_note (id, zeta) VALUES (11, 'second')", params: [] }), 1);
  assert.equal(
    await app.value('db_execute_batch', {
      statements: [{ sql: "INSERT INTO e2e_note (id, zeta) VALUES (12, 'batch')", params: [] }],
    }),
    null,
  );
  // Read while the application runs, by a connection of the sqlite3 CLI's own.
  const file = path.join(app.dataDir, `lumo-${accountId}.db`);
  assert.deepEqual(sqliteRows(file, 'SELECT id, zeta FROM e2e_note WHERE id >= 10 ORDER BY id'), [
    { id: 10, zeta: 'after-begin' },
    { id: 11, zeta: 'second' },
    { id: 12, zeta: 'batch' },
  ]);
});

it('leaves the rows in the account file once the application has exited', async () => {
  await app.stop();
  const file = path.join(app.dataDir, `lumo-${accountId}.db`);
  assert.deepEqual(sqliteRows(file, 'SELECT id, zeta, alpha, meta FROM e2e_note ORDER BY id'), [
    { id: 1, zeta: wrappedText, alpha: 'plain', meta: '{"a":1,"b":2}' },
    { id: 2, zeta: 'z2', alpha: 'a2', meta: null },
    { id: 3, zeta: 'z3', alpha: 'a3', meta: null },
    { id: 10, zeta: 'after-begin', alpha: null, meta: null },
    { id: 11, zeta: 'second', alpha: null, meta: null },
    { id: 12, zeta: 'batch', alpha: null, meta: null },
  ]);
  const log = readFileSync(path.join(app.logDir, 'app.log'), 'utf8');
  assert.match(log, /\[WARN\] \[db-pool\] event=open-transaction-rolled-back command=db_execute\n/);
  assert.deepEqual(sqliteRows(file, "SELECT typeof(zeta) AS t FROM e2e_note WHERE id = 1"), [{ t: 'text' }]);
});
