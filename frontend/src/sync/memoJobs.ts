// The memo jobs: the memo refresh of recovery runs and tenant switches, and the memo step of the
// full synchronisation.
import type { DbClient } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { getTodoList } from '@/todos/todoServer';
import { syncMemos, type MemoSyncOutcome } from './memoStatements';

const log = createLogger('Todo');

export async function refreshTodos(
  db: DbClient,
  options: { forceFullSync?: boolean } = {},
): Promise<MemoSyncOutcome> {
  const outcome = await syncMemos(db, {
    fetchPage: getTodoList,
    forceFullSync: options.forceFullSync,
    withSyncedAt: true,
  });
  log.info('response refresh todos from bff', {
    total: outcome.total,
    refreshTime: outcome.refreshTime,
  });
  return outcome;
}

export function syncMemoStep(db: DbClient): Promise<MemoSyncOutcome> {
  return syncMemos(db, { fetchPage: getTodoList });
}
