// The bookkeeping rows of recovery runs: sync_metadata entries replaced by entity, and sync_queue
// rows of failed steps. A step that keeps failing keeps one pending row per entity and entity id:
// the repeat refreshes that row's payload and time instead of adding another.
import type { DbClient } from '@/db/dbTypes';

export const RECOVERY_LAST_CONNECT_AT = 'socket.recovery.lastConnectAt';
export const RECOVERY_LAST_RUN_AT = 'socket.recovery.lastRunAt';
export const RECOVERY_LAST_OFFLINE_REFRESH = 'socket.recovery.lastOfflineRefreshTime.';

export async function writeSyncMetadata(
  db: DbClient,
  entity: string,
  lastSyncAt: number,
  version?: string | null,
): Promise<void> {
  await db.execute(
    'INSERT OR REPLACE INTO sync_metadata (entity, last_sync_at, last_sync_version) VALUES (?, ?, ?)',
    [entity, lastSyncAt, version ?? null],
  );
}

export interface SyncRetry {
  entity: string;
  entityId: string;
  payload: Record<string, unknown>;
  now: number;
}

export async function queueSyncRetry(db: DbClient, retry: SyncRetry): Promise<void> {
  const payload = JSON.stringify(retry.payload);
  const pending = 'entity = ? AND entity_id = ? AND operation = ? AND synced_at IS NULL';
  const key = [retry.entity, retry.entityId, 'retry'];
  await db.executeBatch([
    {
      sql: `UPDATE sync_queue SET payload = ?, created_at = ? WHERE ${pending}`,
      params: [payload, retry.now, ...key],
    },
    {
      sql:
        'INSERT INTO sync_queue (entity, entity_id, operation, payload, created_at, synced_at, retry_count) ' +
        `SELECT ?, ?, ?, ?, ?, NULL, 0 WHERE NOT EXISTS (SELECT 1 FROM sync_queue WHERE ${pending})`,
      params: [...key, payload, retry.now, ...key],
    },
  ]);
}
