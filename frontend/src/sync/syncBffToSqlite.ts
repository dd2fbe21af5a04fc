// The full synchronisation after a login or a start with a stored session, on the account's
// database. The steps this build has run in their order; a failing task or memo step ends the
// job before the customer step.
import type { DbClient } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { listTenantEmployees } from '@/tenant/employeeServer';
import { syncColleagues, type OwnerMap } from './colleagues';
import { syncCustomerStep } from './crmJobs';
import { syncMemoStep } from './memoJobs';
import { syncTasks } from './taskJobs';
import { taskJobServer } from './taskJobServer';

const log = createLogger('Sync');

export interface FullSyncOptions {
  /** Run after the task step; its failure is logged and ignored. */
  onTasksSynced?: () => void | Promise<void>;
}

export async function syncBffToSqlite(db: DbClient, options: FullSyncOptions = {}): Promise<void> {
  let owners: OwnerMap = new Map();
  try {
    owners = await syncColleagues(db, listTenantEmployees);
  } catch (error) {
    log.warn('Tenant employees 未接入，略過同步', error);
  }
  log.debug(`colleagues: ${owners.size} names`);
  await syncTasks(db, taskJobServer, { owners });
  try {
    await options.onTasksSynced?.();
  } catch (error) {
    log.warn('Tasks synced callback failed', error);
  }
  await syncMemoStep(db);
  await syncCustomerStep(db);
}
