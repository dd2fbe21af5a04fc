// The data profile of the real application: a fresh start records the data mode in lumo.db; a
// start under another data mode than the stored one empties exactly the working tables.
//   node data_profile_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, it } from 'node:test';

import { LumoApp, freshHome, sqliteRows } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: data_profile_test.mjs <LumoDesktop>');

const WORKING = [
  'message_attachments', 'message_receipts', 'messages', 'room_sync_state', 'chat_rooms', 'task_messages',
  'task_members', 'tasks', 'todos', 'client_favorites', 'clients', 'customers', 'contact_labels', 'labels',
  'business', 'business_accounts', 'tenant_messages', 'tenant_conversations', 'sync_metadata', 'sync_queue',
  'room_config',
];

const home = freshHome();
const file = path.join(home.dataDir, 'lumo.db');
let app;
after(async () => {
  await app?.stop();
});

async function startAndWaitForProfile(expected) {
  app = await LumoApp.start(appBinary, home);
  await app.dataLayerReady(expected);
  await app.stop();
  app = null;
}

function sqlite(sql) {
  execFileSync('sqlite3', [file, sql]);
}

// One row in every table of the file, each column given a value by its declared type.
function seedEveryTable() {
  const tables = sqliteRows(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  for (const { name } of tables) {
    if (name === 'user_config') continue;
    const columns = sqliteRows(file, `PRAGMA table_info(${name})`);
    const values = columns.map((c) => (/INT|REAL/i.test(c.type) ? '1' : "'v'"));
    sqlite(`INSERT INTO ${name} (${columns.map((c) => c.name).join(', ')}) VALUES (${values.join(', ')})`);
  }
  sqlite("INSERT INTO user_config (key, value) VALUES ('sync.cursor.todos.todoList', '7'), ('current_user_id', 'kept')");
  sqlite("UPDATE user_config SET value = 'sqlite' WHERE key = 'data_profile'");
  return tables.map(({ name }) => name);
}

it('records the data mode "real" in lumo.db at a fresh start', async () => {
  await startAndWaitForProfile('real');
  assert.deepEqual(sqliteRows(file, "SELECT value FROM user_config WHERE key = 'data_profile'"), [{ value: 'real' }]);
});

it('empties exactly the working tables and the cursors when the stored profile differs', async () => {
  const tables = seedEveryTable();
  await startAndWaitForProfile('real');
  for (const name of tables.filter((t) => t !== 'user_config')) {
    const [{ n }] = sqliteRows(file, `SELECT COUNT(*) AS n FROM ${name}`);
    assert.equal(n, WORKING.includes(name) ? 0 : 1, name);
  }
  assert.deepEqual(sqliteRows(file, 'SELECT key, value FROM user_config ORDER BY key'), [
    { key: 'current_user_id', value: 'kept' },
    { key: 'data_profile', value: 'real' },
  ]);
});
