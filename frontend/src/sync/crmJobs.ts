// The customer jobs: the incremental synchronisation (favourites, label catalogue, label
// bindings, VIP), the full refresh of the current service number and the account-wide customer
// step of the full synchronisation.
import { listFavorites } from '@/crm/favoriteServer';
import { notifyClientChanges } from '@/crm/clientChanges';
import { getCurrentTenantId, getCurrentUserId, getServiceNumberId } from '@/crm/crmScope';
import { snapshotStatements, type SnapshotLists } from '@/crm/crmSnapshot';
import { createRemoteCrmClient, type RemoteCrmClient } from '@/crm/remoteCrm';
import { getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { runCrmStream, type CrmStreamScope } from './crmStreams';
import { runFavoriteStream } from './favoriteStream';

const log = createLogger('Sync');

export interface CrmJobOptions {
  forceResync?: boolean;
  db?: DbClient;
  remote?: RemoteCrmClient;
}

function streamScope(): CrmStreamScope | null {
  const tenantId = getCurrentTenantId();
  const serviceNumberId = getServiceNumberId();
  return tenantId && serviceNumberId ? { tenantId, serviceNumberId } : null;
}

async function runFavorites(db: DbClient, scope: CrmStreamScope, forceResync?: boolean) {
  const userId = await getCurrentUserId();
  if (!userId) return;
  await runFavoriteStream(
    db,
    { ...scope, userId },
    {
      fetchPage: listFavorites,
      forceResync,
      onWritten: notifyClientChanges,
    },
  );
}

/** The four incremental streams, one after the other. */
export async function syncCrmData(options: CrmJobOptions = {}): Promise<void> {
  const scope = streamScope();
  if (!scope) return;
  const db = options.db ?? (await getDbClient());
  const remote = options.remote ?? createRemoteCrmClient();
  const streamOptions = { forceResync: options.forceResync, onWritten: notifyClientChanges };
  await runFavorites(db, scope, options.forceResync);
  await runCrmStream('labels', db, remote, scope, streamOptions);
  await runCrmStream('bindings', db, remote, scope, streamOptions);
  await runCrmStream('vip', db, remote, scope, streamOptions);
}

/** The label catalogue and label binding streams alone (the tag cloud's sync). */
export async function syncLabelStreams(options: CrmJobOptions = {}): Promise<void> {
  const scope = streamScope();
  if (!scope) return;
  const db = options.db ?? (await getDbClient());
  const remote = options.remote ?? createRemoteCrmClient();
  await runCrmStream('labels', db, remote, scope, { onWritten: notifyClientChanges });
  await runCrmStream('bindings', db, remote, scope, { onWritten: notifyClientChanges });
}

async function fetchLists(remote: RemoteCrmClient, sn: string): Promise<SnapshotLists> {
  const [contacts, labels, bindings, vip, recent, active] = await Promise.all([
    remote.listContacts(sn, 0),
    remote.listLabels(sn),
    remote.listBindings(sn),
    remote.listVipContacts(sn),
    remote.listRecentContacts(sn),
    remote.listActiveContacts(sn),
  ]);
  return { contacts, labels, bindings, vip, recent, active };
}

async function snapshotThenStreams(
  db: DbClient,
  remote: RemoteCrmClient,
  scope: CrmStreamScope,
  wholeTables: boolean,
): Promise<void> {
  const lists = await fetchLists(remote, scope.serviceNumberId);
  await db.executeBatch(snapshotStatements(lists, { ...scope, wholeTables }, Date.now()));
  notifyClientChanges();
  await runFavorites(db, scope);
  await runCrmStream('vip', db, remote, scope, { onWritten: notifyClientChanges });
}

/** Rebuilds the current service number's customers, then runs the favourite and VIP streams. */
export async function refreshCrm(options: CrmJobOptions = {}): Promise<void> {
  const scope = streamScope();
  if (!scope) return;
  await snapshotThenStreams(
    options.db ?? (await getDbClient()),
    options.remote ?? createRemoteCrmClient(),
    scope,
    false,
  );
}

/** The customer step of the full synchronisation: whole tables; a failure is logged and skipped. */
export async function syncCustomerStep(db: DbClient): Promise<void> {
  const scope = streamScope();
  if (!scope) return;
  try {
    await snapshotThenStreams(db, createRemoteCrmClient(), scope, true);
  } catch (error) {
    log.warn('CRM 未接入，略過同步', error);
  }
}
