// Schema set-up of the browser database: renames of old tables, the tables of the schema script,
// the repairs of files written by older versions of the page, the backfills, the indexes and the
// triggers.
// Columns added by a repair take their definitions from the schema script.
import type { Database, SqlValue } from 'sql.js';
import {
  addableColumnDefinition,
  expressionDefault,
  scanSchemaIndexes,
  scanSchemaTables,
  scanSchemaTriggers,
  schemaTable,
} from '../schemaScript';

type Row = Record<string, SqlValue>;

class Runner {
  constructor(private readonly db: Database) {}

  exec(sql: string, params: SqlValue[] = []): void {
    this.db.run(sql, params);
  }

  rows(sql: string, params: SqlValue[] = []): Row[] {
    const statement = this.db.prepare(sql);
    try {
      statement.bind(params);
      const rows: Row[] = [];
      while (statement.step()) rows.push(statement.getAsObject());
      return rows;
    } finally {
      statement.free();
    }
  }

  hasTable(name: string): boolean {
    return (
      this.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", [name]).length >
      0
    );
  }

  columns(table: string): Set<string> {
    return new Set(this.rows(`PRAGMA table_info(${table})`).map((row) => String(row.name)));
  }

  hasRows(table: string): boolean {
    return this.rows(`SELECT 1 AS found FROM ${table} LIMIT 1`).length > 0;
  }
}

/** Columns of a schema table in script order, without the ones named in `except`. */
function schemaColumns(table: string, except: readonly string[] = []): string[] {
  return schemaTable(table)
    .columns.map((column) => column.name)
    .filter((name) => !except.includes(name));
}

/**
 * Adds a schema column the table lacks: with the script's definition where SQLite can add it,
 * else in its addable form, an expression default back-filled into the existing rows.
 * Answers whether the column was added.
 */
function addSchemaColumn(run: Runner, table: string, column: string): boolean {
  const existing = run.columns(table);
  if (existing.size === 0 || existing.has(column)) return false;
  const definition = schemaTable(table).columns.find((entry) => entry.name === column)?.definition;
  if (!definition) throw new Error(`schema script has no column ${table}.${column}`);
  const expression = expressionDefault(definition);
  const keyed = / PRIMARY KEY| UNIQUE/.test(definition);
  const rows = run.hasRows(table);
  const notNullWithoutDefault = / NOT NULL/.test(definition) && !/ DEFAULT /.test(definition);
  if (keyed || (rows && (expression || notNullWithoutDefault))) {
    run.exec(`ALTER TABLE ${table} ADD COLUMN ${column} ${addableColumnDefinition(definition)}`);
    if (expression && rows) {
      run.exec(`UPDATE ${table} SET ${column} = ${expression} WHERE ${column} IS NULL`);
    }
  } else {
    run.exec(`ALTER TABLE ${table} ADD COLUMN ${column} ${definition}`);
  }
  return true;
}

function addSchemaColumns(run: Runner, table: string, columns: readonly string[]): void {
  for (const column of columns) addSchemaColumn(run, table, column);
}

function renameTable(run: Runner, from: string, to: string): void {
  if (!run.hasTable(to) && run.hasTable(from)) run.exec(`ALTER TABLE ${from} RENAME TO ${to}`);
}

const FAVORITE_COLUMNS = [
  'favorite_id',
  'entity_id',
  'tenant_id',
  'account_id',
  'type',
  'channel',
  'create_time',
  'update_time',
  'deleted',
];
const VIP_COLUMNS = [
  'object_id',
  'entity_id',
  'tenant_id',
  'label_source_type',
  'label_type',
  'object_type',
  'create_time',
  'update_time',
  'deleted',
];
const TENANT_RELATION_COLUMNS = [
  'tenant_account_id',
  'unread_count',
  'boss_service_number_id',
  'boss_service_number_owner_id',
  'boss_service_number_name',
  'boss_service_number_avatar_id',
  'boss_service_number_description',
  'boss_service_number_member_room_id',
  'system_room_id',
  'call_config',
];
const LABEL_COLUMNS = [
  'name',
  'owner_id',
  'is_readonly',
  'vccid',
  'created_at',
  'updated_at',
  'tenant_id',
  'service_number_id',
  'description',
  'color',
  'status',
  'source_type',
  'label_type',
  'create_time',
  'update_time',
  'refresh_time',
  'synced_at',
];

function repairChatRooms(run: Runner): void {
  const columns = run.columns('chat_rooms');
  if (columns.has('serving_by') && !columns.has('agent_name')) {
    run.exec('ALTER TABLE chat_rooms RENAME COLUMN serving_by TO agent_name');
  }
  addSchemaColumns(run, 'chat_rooms', schemaColumns('chat_rooms', ['id']));
}

function moveAssistantRows(run: Runner): void {
  run.exec(schemaTable('tenant_assistant_cache').statement);
  if (!run.columns('tenant_members').has('member_id')) return;
  run.exec(
    'INSERT OR REPLACE INTO tenant_assistant_cache (tenant_id, service_number_id, assistant_id, name, avatar_id, status, update_time) ' +
      'SELECT tenant_id, service_number_id, member_id, name, avatar_id, status, update_time FROM tenant_members ' +
      "WHERE LOWER(COALESCE(type, '')) = 'assistant' AND COALESCE(service_number_id, '') <> '' AND COALESCE(member_id, '') <> ''",
  );
  run.exec("DELETE FROM tenant_members WHERE LOWER(COALESCE(type, '')) = 'assistant'");
}

function repairAuthAccounts(run: Runner): void {
  addSchemaColumns(run, 'auth_accounts', schemaColumns('auth_accounts', ['id']));
  const columns = run.columns('auth_accounts');
  if (!columns.has('synced_at') && !columns.has('is_deleted')) return;
  const copied =
    'id, name, mobile, email, country_code, login_type, online_id, person_room_id, system_account_id, login_status, is_mute, account_type, is_initial, updated_at';
  run.exec('DROP TABLE IF EXISTS auth_accounts_v2');
  run.exec(schemaTable('auth_accounts').statement.replace('auth_accounts (', 'auth_accounts_v2 ('));
  run.exec(
    `INSERT OR REPLACE INTO auth_accounts_v2 (${copied}) SELECT ${copied} FROM auth_accounts WHERE id IS NOT NULL`,
  );
  run.exec('DROP TABLE auth_accounts');
  run.exec('ALTER TABLE auth_accounts_v2 RENAME TO auth_accounts');
}

function repairTasks(run: Runner): void {
  addSchemaColumn(run, 'tasks', 'last_message_raw');
  if (addSchemaColumn(run, 'tasks', 'business_id')) {
    run.exec("UPDATE tasks SET business_id = id WHERE business_id IS NULL OR business_id = ''");
  }
  const ownerAdded = addSchemaColumn(run, 'tasks', 'owner_id');
  addSchemaColumns(run, 'tasks', ['owner_name', 'owner_avatar']);
  if (ownerAdded) {
    // Task rows fetched before owners were kept lack them: the task cursor starts over.
    run.exec(
      "UPDATE user_config SET value = '0' WHERE key = 'sync.cursor.tasks.businessList' OR key GLOB 'sync.cursor.tasks.businessList:*'",
    );
  }
}

const OLD_TODO_COLUMNS = [
  'content',
  'created_at',
  'updated_at',
  'reminder_time',
  'client_id',
  'task_id',
  'message_id',
  'is_deleted',
];
const CURRENT_TODO_COLUMNS = [
  'create_time',
  'update_time',
  'delete_time',
  'title',
  'remind_time',
  'account_id',
  'tenant_id',
];

function rebuildTodos(run: Runner): void {
  const columns = run.columns('todos');
  if (columns.size === 0) return;
  const hasOld = OLD_TODO_COLUMNS.some((name) => columns.has(name));
  const isCurrent = CURRENT_TODO_COLUMNS.every((name) => columns.has(name));
  if (isCurrent && !hasOld) return;
  const col = (name: string) => (columns.has(name) ? name : 'NULL');
  for (const index of [
    'idx_todos_status',
    'idx_todos_reminder',
    'idx_todos_tenant_status',
    'idx_todos_tenant_reminder',
  ]) {
    run.exec(`DROP INDEX IF EXISTS ${index}`);
  }
  run.exec('DROP TABLE IF EXISTS todos_v2');
  run.exec(schemaTable('todos').statement.replace('todos (', 'todos_v2 ('));
  const target =
    'id, create_time, update_time, delete_time, title, remind_time, status, account_id, tenant_id, room_id, synced_at';
  if (isCurrent) {
    run.exec(
      `INSERT INTO todos_v2 (${target}) SELECT ${target.split(', ').map(col).join(', ')} FROM todos`,
    );
  } else {
    const account = "COALESCE((SELECT value FROM user_config WHERE key = 'current_user_id'), '')";
    const sessionColumns = run.columns('auth_sessions');
    const newest = sessionColumns.has('updated_at') ? ' ORDER BY updated_at DESC' : '';
    const tenant =
      "COALESCE((SELECT current_tenant_id FROM auth_sessions WHERE account_id = (SELECT value FROM user_config WHERE key = 'current_user_id')" +
      `${newest} LIMIT 1), '')`;
    const deleted = columns.has('is_deleted')
      ? `CASE WHEN is_deleted = 1 THEN COALESCE(${col('updated_at')}, ${col('created_at')}) ELSE NULL END`
      : 'NULL';
    const status = columns.has('status')
      ? "CASE status WHEN 'completed' THEN 'Done' WHEN 'pending' THEN 'Progress' ELSE status END"
      : 'NULL';
    const sessionsReadable =
      sessionColumns.has('account_id') && sessionColumns.has('current_tenant_id');
    run.exec(
      `INSERT INTO todos_v2 (${target}) SELECT id, ${col('created_at')}, ${col('updated_at')}, ${deleted}, ` +
        `${col('content')}, ${col('reminder_time')}, ${status}, ${account}, ${sessionsReadable ? tenant : "''"}, ` +
        `${col('room_id')}, ${col('synced_at')} FROM todos`,
    );
  }
  run.exec('DROP TABLE todos');
  run.exec('ALTER TABLE todos_v2 RENAME TO todos');
  for (const index of scanSchemaIndexes().filter((sql) => /\sON todos\(/.test(sql)))
    run.exec(index);
}

function backfillContacts(run: Runner): void {
  const target = [
    'id',
    'create_time',
    'update_time',
    'name',
    'phone',
    'email',
    'company',
    'status',
    'service_number_id',
    'channel',
    'alias',
    'description',
    'avatar_id',
    'updated_at',
    'synced_at',
  ];
  const source =
    "id, first_contact, last_contact, name, phone, email, company, status, entry_source_id, source, remark_name, notes, avatar, COALESCE(updated_at, CAST(strftime('%s', 'now') AS INTEGER) * 1000), synced_at";
  run.exec(
    `INSERT INTO contacts (${target.join(', ')}) SELECT ${source} FROM customers WHERE id IS NOT NULL ` +
      `ON CONFLICT(id) DO UPDATE SET ${target
        .slice(1)
        .map((c) => `${c} = excluded.${c}`)
        .join(', ')}`,
  );
}

function backfillRooms(run: Runner): void {
  const target = [
    'id',
    'create_time',
    'update_time',
    'unread_count',
    'name',
    'type',
    'tenant_id',
    'avatar_id',
    'status',
    'last_message',
    'service_number_id',
    'session_status',
    'member_count',
    'business_id',
    'main_room_id',
    'contact_id',
    'updated_at',
    'synced_at',
  ];
  const source = [
    'id',
    'NULL',
    "CASE WHEN COALESCE(update_time, '') <> '' THEN CAST(strftime('%s', update_time) AS INTEGER) * 1000 ELSE NULL END",
    'unread_count',
    'name',
    'room_type',
    'tenant_id',
    'avatar',
    'status',
    'last_message',
    'service_number_id',
    'session_status',
    'member_count',
    'business_id',
    'parent_room_id',
    'customer_id',
    "COALESCE(updated_at, CAST(strftime('%s', 'now') AS INTEGER) * 1000)",
    'synced_at',
  ];
  run.exec(
    `INSERT INTO rooms (${target.join(', ')}) SELECT ${source.join(', ')} FROM chat_rooms WHERE id IS NOT NULL ` +
      `ON CONFLICT(id) DO UPDATE SET ${target
        .slice(1)
        .map((c) => `${c} = excluded.${c}`)
        .join(', ')}`,
  );
}

function repairAuthSessions(run: Runner): void {
  const columns = run.columns('auth_sessions');
  if (columns.has('user_id') && !columns.has('account_id')) {
    run.exec('ALTER TABLE auth_sessions ADD COLUMN account_id TEXT');
    run.exec('UPDATE auth_sessions SET account_id = user_id WHERE account_id IS NULL');
  }
  addSchemaColumn(run, 'auth_sessions', 'current_tenant_id');
}

function repairTenantRelations(run: Runner): void {
  if (run.columns('tenant_relations').size > 0) {
    addSchemaColumns(run, 'tenant_relations', TENANT_RELATION_COLUMNS);
  }
  addSchemaColumn(run, 'auth_sessions', 'current_tenant_info');
}

const CONTACT_LABEL_COLUMNS = [
  'label_id',
  'contact_id',
  'tenant_id',
  'service_number_id',
  'status',
  'create_time',
  'update_time',
  'updated_at',
  'synced_at',
];

function rebuildContactLabels(run: Runner, now: number): void {
  const columns = run.columns('contact_labels');
  if (CONTACT_LABEL_COLUMNS.every((name) => columns.has(name))) return;
  run.exec('DROP TABLE IF EXISTS contact_labels_v2');
  run.exec(
    schemaTable('contact_labels').statement.replace('contact_labels (', 'contact_labels_v2 ('),
  );
  if (columns.has('label_id') && columns.has('contact_id')) {
    const copied = CONTACT_LABEL_COLUMNS.filter(
      (name) => name !== 'updated_at' && columns.has(name),
    );
    run.exec(
      `INSERT OR IGNORE INTO contact_labels_v2 (${copied.join(', ')}, updated_at) SELECT ${copied.join(', ')}, ? ` +
        'FROM contact_labels WHERE label_id IS NOT NULL AND contact_id IS NOT NULL',
      [now],
    );
  }
  run.exec('DROP TABLE contact_labels');
  run.exec('ALTER TABLE contact_labels_v2 RENAME TO contact_labels');
  for (const index of scanSchemaIndexes().filter((sql) => /\sON contact_labels\(/.test(sql)))
    run.exec(index);
}

/**
 * The search pieces of the rows a database held before the pieces' tables and triggers existed;
 * from then on the triggers keep them. Only while a table is still empty.
 */
function backfillSearchGrams(run: Runner): void {
  const pieces = (seeds: string) =>
    'SELECT substr(lower(text), n, 3), id FROM (WITH RECURSIVE piece(id, text, n) AS (' +
    `${seeds} UNION ALL SELECT id, text, n + 1 FROM piece WHERE n < length(text) - 2) ` +
    'SELECT id, text, n FROM piece) WHERE n <= length(text) - 2';
  run.exec(
    `INSERT OR IGNORE INTO client_search_grams (gram, client_id) ${pieces(
      'SELECT id, name, 1 FROM clients UNION ALL SELECT id, alias, 1 FROM clients WHERE alias IS NOT NULL',
    )} AND NOT EXISTS (SELECT 1 FROM client_search_grams)`,
  );
  run.exec(
    `INSERT OR IGNORE INTO customer_search_grams (gram, customer_id) ${pieces(
      'SELECT id, company, 1 FROM customers WHERE company IS NOT NULL',
    )} AND NOT EXISTS (SELECT 1 FROM customer_search_grams)`,
  );
}

/** Brings a browser database to the schema script's layout; throws the engine's error. */
export function setUpBrowserSchema(db: Database, now: number = Date.now()): void {
  const run = new Runner(db);
  // Foreign keys stay on for the whole session; the pragma is a no-op inside a transaction.
  run.exec('PRAGMA foreign_keys = ON');
  renameTable(run, 'team_conversations', 'tenant_conversations');
  renameTable(run, 'team_messages', 'tenant_messages');
  addSchemaColumns(run, 'messages', schemaColumns('messages', ['id']));
  db.exec(
    scanSchemaTables()
      .map((table) => table.statement)
      .join('\n'),
  );
  run.exec('DROP INDEX IF EXISTS idx_team_conversations_updated');
  run.exec('DROP INDEX IF EXISTS idx_team_messages_conversation');

  repairChatRooms(run);
  addSchemaColumns(run, 'clients', ['alias']);
  addSchemaColumns(run, 'client_favorites', FAVORITE_COLUMNS);
  addSchemaColumns(run, 'vip_contacts', VIP_COLUMNS);
  for (const table of ['customers', 'contacts', 'rooms', 'room_members']) {
    addSchemaColumns(run, table, schemaColumns(table, ['id']));
  }
  addSchemaColumns(run, 'tenant_members', schemaColumns('tenant_members', ['member_id']));
  moveAssistantRows(run);
  addSchemaColumns(run, 'tenant_member_sync', schemaColumns('tenant_member_sync'));
  for (const table of [
    'service_numbers',
    'tenant_employee_profiles',
    'tenant_employees',
    'auth_users',
  ]) {
    addSchemaColumns(run, table, schemaColumns(table, ['id']));
  }
  repairAuthAccounts(run);
  repairTasks(run);
  addSchemaColumns(run, 'task_messages', ['message_type', 'attachment_json']);
  addSchemaColumns(run, 'task_members', ['member_status']);
  addSchemaColumns(
    run,
    'line_group_contact_relations',
    schemaColumns('line_group_contact_relations', [
      'service_number_id',
      'line_group_id',
      'contact_id',
    ]),
  );
  rebuildTodos(run);
  backfillContacts(run);
  backfillRooms(run);
  repairAuthSessions(run);
  repairTenantRelations(run);
  addSchemaColumns(run, 'labels', LABEL_COLUMNS);
  rebuildContactLabels(run, now);
  // Any other schema column a kept table lacks (the indexes below may name it), as the shell's
  // general repair adds it.
  for (const table of scanSchemaTables())
    addSchemaColumns(run, table.name, schemaColumns(table.name));
  for (const index of scanSchemaIndexes()) run.exec(index);
  for (const trigger of scanSchemaTriggers()) run.exec(trigger);
  backfillSearchGrams(run);
}
