// Wires the synchronisation jobs into the session data layer, the recovery runs and the tenant
// switch.
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { registerSessionSync } from '@/db/sessionDataLayer';
import { registerDataClientHooks } from '@/api/dataClient';
import { registerRecoveryRefreshes } from '@/realtime/socketSession';
import { refreshCrm } from './crmJobs';
import { refreshTodos } from './memoJobs';
import { syncBffToSqlite } from './syncBffToSqlite';
import { refreshSessionTasks } from './taskJobServer';

export function installSync(): void {
  registerSessionSync((session) =>
    syncBffToSqlite(getAccountDb(session.accountId), { onTasksSynced: sendDataSyncComplete }),
  );
  registerDataClientHooks({
    startBackgroundSync: async () => {
      await syncBffToSqlite(await getDbClient(), { onTasksSynced: sendDataSyncComplete });
      sendDataSyncComplete();
    },
  });
  registerRecoveryRefreshes([
    { entity: 'task-refresh', run: () => refreshSessionTasks() },
    { entity: 'todo-refresh', run: async () => refreshTodos(await getDbClient()) },
    { entity: 'crm-refresh', run: () => refreshCrm() },
  ]);
}

/** After a tenant switch: the full task, memo and customer syncs of the new tenant, then
 * data-sync-complete. */
export async function refreshAfterTenantSwitch(): Promise<void> {
  await refreshSessionTasks({ forceFullSync: true });
  await refreshTodos(await getDbClient(), { forceFullSync: true });
  await refreshCrm();
  sendDataSyncComplete();
}
