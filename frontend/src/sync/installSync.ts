// Wires the synchronisation jobs into the session data layer, the recovery runs and the tenant
// switch.
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { registerSessionSync } from '@/db/sessionDataLayer';
import { registerDataClientHooks } from '@/api/dataClient';
import { createLogger } from '@/lib/logger';
import { registerRecoveryRefreshes } from '@/realtime/socketSession';
import { registerTenantRefresh } from '@/tenant/tenantPushes';
import { tenantServerReads } from '@/tenant/tenantServerReads';
import { refreshChat } from './chatRefresh';
import { refreshCrm } from './crmJobs';
import { syncServiceNumberMembers } from './memberStep';
import { refreshTodos } from './memoJobs';
import { syncBffToSqlite } from './syncBffToSqlite';
import { refreshSessionTasks } from './taskJobServer';
import { refreshTenant } from './tenantJobs';

const log = createLogger('Sync');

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
    { entity: 'chat-room-refresh', run: async () => void (await refreshChat()) },
    { entity: 'task-refresh', run: () => refreshSessionTasks() },
    { entity: 'todo-refresh', run: async () => refreshTodos(await getDbClient()) },
    { entity: 'crm-refresh', run: () => refreshCrm() },
  ]);
  registerTenantRefresh(() => refreshTenant());
}

/** The new tenant's own data: business account, conversations, colleagues and service members. */
async function refreshTenantScope(): Promise<void> {
  try {
    await refreshTenant();
  } catch {
    // logged by the refresh; the switch keeps what was loaded
  }
  try {
    await syncServiceNumberMembers(await getDbClient(), tenantServerReads.listServiceNumberMembers);
  } catch (error) {
    log.warn('service members after tenant switch failed', error);
  }
}

/** After a tenant switch: the tenant's own data, then the full task, memo and customer syncs of
 * the new tenant, then data-sync-complete. */
export async function refreshAfterTenantSwitch(): Promise<void> {
  await refreshTenantScope();
  await refreshSessionTasks({ forceFullSync: true });
  await refreshTodos(await getDbClient(), { forceFullSync: true });
  await refreshCrm();
  sendDataSyncComplete();
}
