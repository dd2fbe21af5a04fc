// The full synchronisation after a login or a start with a stored session, on the account's
// database: colleagues, tasks, memos, customers, the tenant summary and the service-number
// members, in that order. A failing task or memo step ends the job; the others are skipped.
import type { DbClient } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { listTenantEmployees } from '@/tenant/employeeServer';
import { tenantServerReads } from '@/tenant/tenantServerReads';
import { syncColleagues, type OwnerMap } from './colleagues';
import { syncCustomerStep } from './crmJobs';
import { syncServiceNumberMembers } from './memberStep';
import { syncMemoStep } from './memoJobs';
import { syncTasks } from './taskJobs';
import { taskJobServer } from './taskJobServer';
import { syncTenantSummary } from './tenantJobs';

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
  try {
    await syncTenantSummary({ db });
  } catch (error) {
    log.warn('Tenant 未接入，略過同步', error);
  }
  try {
    await syncServiceNumberMembers(db, tenantServerReads.listServiceNumberMembers);
  } catch (error) {
    log.warn('服務號成員未接入，略過同步', error);
  }
}
