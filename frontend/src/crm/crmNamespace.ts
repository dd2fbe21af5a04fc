// The `crm` namespace of the data client: the client, label and LINE group repositories over the
// current account's database, with the jobs they start.
import { registerDataClientNamespace, type DataClientContext } from '@/api/dataClient';
import { currentDb, getDbClient } from '@/db/dbLayer';
import { refreshCrm, syncLabelStreams } from '@/sync/crmJobs';
import { subscribeClientChanges } from './clientChanges';
import { createCrmClientRepository } from './crmRepository';
import { createLabelRepository } from './labelRepository';
import { createLineGroupContacts } from './lineGroupContacts';
import { createRemoteCrmClient } from './remoteCrm';

export function createCrmRepository(
  context: DataClientContext,
  options: { now?: () => number } = {},
) {
  const db = () => getDbClient();
  const remote = createRemoteCrmClient();
  return {
    // The client reads go out in the caller's task: a search or list asked for by a click runs
    // in the native process while the click's render runs, not after it.
    ...createCrmClientRepository({
      db: currentDb,
      remote,
      dataMode: context.dataMode,
      refreshCrm: () => refreshCrm(),
      now: options.now,
    }),
    ...createLabelRepository({
      db,
      remote,
      dataMode: context.dataMode,
      syncLabels: () => syncLabelStreams(),
    }),
    ...createLineGroupContacts({ db, remote }),
    subscribeClientChanges,
  };
}

export type CrmRepository = ReturnType<typeof createCrmRepository>;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    crm: CrmRepository;
  }
}

export function registerCrmNamespace(): void {
  registerDataClientNamespace('crm', createCrmRepository);
}
