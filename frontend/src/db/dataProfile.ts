// The data profile: the data mode ("real" or "sqlite") the working tables were filled under.
// When the mode changes, the working tables and the synchronisation cursors are emptied in the
// same batch, so the next synchronisation fetches everything again in full.
import type { DbClient, DbStatement } from './dbTypes';

export type DataMode = 'real' | 'sqlite';

export const DATA_PROFILE_KEY = 'data_profile';

/** The working tables a data-profile change empties, in this order. */
export const DATA_PROFILE_TABLES = [
  'message_attachments',
  'message_receipts',
  'messages',
  'room_sync_state',
  'chat_rooms',
  'task_messages',
  'task_members',
  'tasks',
  'todos',
  'client_favorites',
  'clients',
  'customers',
  'contact_labels',
  'labels',
  'business',
  'business_accounts',
  'tenant_messages',
  'tenant_conversations',
  'sync_metadata',
  'sync_queue',
  'room_config',
] as const;

/** The cursors of the emptied tables, kept in `user_config`. */
export const SYNC_CURSOR_DELETE =
  "DELETE FROM user_config WHERE key GLOB 'sync.cursor.*' OR key GLOB 'crm.*.refreshTime.*'";

const READ_PROFILE = 'SELECT value FROM user_config WHERE key = ?';
const WRITE_PROFILE =
  'INSERT OR REPLACE INTO user_config (key, value, updated_at) VALUES (?, ?, ?)';

/** Stores `mode` as the profile, emptying the working tables first when a different one is stored. */
export async function ensureDataProfile(
  db: DbClient,
  mode: DataMode,
  now: () => number = Date.now,
): Promise<void> {
  const stored = await db.queryOne<{ value: unknown }>(READ_PROFILE, [DATA_PROFILE_KEY]);
  const write: DbStatement = { sql: WRITE_PROFILE, params: [DATA_PROFILE_KEY, mode, now()] };
  if (stored && stored.value !== mode) {
    await db.executeBatch([
      ...DATA_PROFILE_TABLES.map((table) => ({ sql: `DELETE FROM ${table}`, params: [] })),
      { sql: SYNC_CURSOR_DELETE, params: [] },
      write,
    ]);
    return;
  }
  await db.execute(write.sql, write.params);
}
