// Prepares the data layer of a signed-in or restored session: the unread seed, the account's
// database, its data profile, and the background synchronisation (one run per account:tenant).
import { appEnvironment } from '@/api/environment';
import { sessionToken } from '@/api/sessionAccess';
import { handleSessionLoss } from '@/api/sessionLoss';
import { createLogger } from '@/lib/logger';
import { registerSessionPart, sessionGuard } from '@/session/accountSession';
import { sendDataSyncComplete } from './dataSyncEvent';
import { ensureDataProfile, type DataMode } from './dataProfile';
import { getAccountDb, getDbClient, setActiveAccountDb } from './dbLayer';
import { normalizeAccountId } from './dbTarget';

const log = createLogger('DataClient');

/** What the data layer needs of a session. */
export interface SessionDataScope {
  accountId: string;
  token?: string | null;
  currentTenantId?: string | null;
}

/** Seeds the account's unread total before anything is read. */
export type UnreadSeeding = (session: SessionDataScope) => void | Promise<void>;
/** The background synchronisation of the server's data into the local database. */
export type SessionSync = (session: SessionDataScope) => Promise<void>;

let unreadSeeding: UnreadSeeding | null = null;
let sessionSync: SessionSync | null = null;
const runningSyncs = new Map<string, Promise<void>>();
/**
 * A session prepared before the synchronisation was registered (the features that bring it load
 * once the first screen is up): its synchronisation starts when it arrives.
 */
let waitingForSync: SessionDataScope | null = null;

// a synchronisation waiting for its installation belongs to the session that asked for it
registerSessionPart({
  name: 'data layer',
  ends: ['sign-out', 'tenant-switch'],
  drop: () => {
    waitingForSync = null;
  },
});

export function registerUnreadSeeding(next: UnreadSeeding | null): void {
  unreadSeeding = next;
}

export function registerSessionSync(next: SessionSync | null): void {
  sessionSync = next;
  const waiting = waitingForSync;
  waitingForSync = null;
  // only while that session is still the one signed in or restored
  if (next && waiting && waiting.token === sessionToken()) void startSync(waiting, next);
}

export function syncKey(session: SessionDataScope): string {
  const account = normalizeAccountId(session.accountId) ?? 'anonymous';
  const tenant = normalizeAccountId(session.currentTenantId) ?? 'no-tenant';
  return `${account}:${tenant}`;
}

async function timed<T>(step: string, run: () => Promise<T> | T): Promise<T> {
  const started = performance.now();
  try {
    return await run();
  } finally {
    log.debug(`prepareSessionDataLayer.${step} ${Math.round(performance.now() - started)}ms`);
  }
}

function startSync(session: SessionDataScope, sync: SessionSync): Promise<void> {
  const key = syncKey(session);
  const running = runningSyncs.get(key);
  if (running) return running;
  // the screens reload at the completion: only for the session the run was started for
  const stillCurrent = sessionGuard();
  const run = timed('syncBffToSqlite', () => sync(session))
    .then(() => {
      if (stillCurrent()) sendDataSyncComplete();
      else log.info('background sync of an ended session finished; not announced');
    })
    .catch(async (error: unknown) => {
      log.error('登入後背景同步失敗:', error);
      await handleSessionLoss(error);
    })
    .finally(() => {
      runningSyncs.delete(key);
    });
  runningSyncs.set(key, run);
  return run;
}

/** Resolves once every background synchronisation running now has ended. */
export async function whenSessionSyncsIdle(): Promise<void> {
  await Promise.allSettled([...runningSyncs.values()]);
}

export interface PreparedSessionData {
  /** The background synchronisation started for the session, or null when none runs. */
  sync: Promise<void> | null;
}

export async function prepareSessionDataLayer(
  session: SessionDataScope,
  dataMode: DataMode = appEnvironment.dataMode,
): Promise<PreparedSessionData> {
  // The unread count reaches the shell while the account's database opens; a failure of either
  // fails the preparation.
  let seeding: Promise<void> | null = null;
  if (unreadSeeding) {
    const seed = unreadSeeding;
    seeding = timed('seedUnreadCount', () => seed(session));
    seeding.catch(() => undefined);
  } else {
    log.info('prepareSessionDataLayer.seedUnreadCount skipped: no unread seeding in this build');
  }
  await timed('setActiveAccountDb', () => setActiveAccountDb(session.accountId));
  await timed('getDbClient', () => getDbClient(session.accountId));
  await timed('ensureDataProfile', () =>
    ensureDataProfile(getAccountDb(session.accountId), dataMode),
  );
  await seeding;
  if (dataMode !== 'real' || !session.token) return { sync: null };
  if (!sessionSync) {
    log.info(
      'prepareSessionDataLayer.syncBffToSqlite waits for the synchronisation to be installed',
    );
    waitingForSync = session;
    return { sync: null };
  }
  return { sync: startSync(session, sessionSync) };
}

export function resetSessionDataLayerForTests(): void {
  unreadSeeding = null;
  sessionSync = null;
  waitingForSync = null;
  runningSyncs.clear();
}
