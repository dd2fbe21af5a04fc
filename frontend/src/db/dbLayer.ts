// The access layer every repository goes through: one database object whose operations reach
// the current account's database, the single-flight switch between account databases, and the
// logging of failed writes.
//
// A statement is sent only while no switch is in flight and the current client is its target;
// a switch waits for the statements already sent to settle before it opens the next database.
// So no statement lands in another account's file.
import { sessionAccountId } from '@/api/sessionAccess';
import { createLogger } from '@/lib/logger';
import { errorMessage, isDesktopShell } from '@/shell';
import { describeParams } from './dbParams';
import { dbTargetFor, normalizeAccountId } from './dbTarget';
import type { DbClient, DbRow, DbStatement, DbTarget } from './dbTypes';
import { DesktopDbClient } from './desktopDbClient';
import { ensureDataProfile, type DataMode } from './dataProfile';

const log = createLogger('DB');

/** Opens the client of a target: the shell's commands inside the shell, the browser client outside. */
export type DbClientOpener = (target: DbTarget) => Promise<DbClient>;

async function openDefaultClient(target: DbTarget): Promise<DbClient> {
  if (isDesktopShell()) return DesktopDbClient.open(target.accountId);
  const { WasmDbClient } = await import('./browser/wasmDbClient');
  return new WasmDbClient({ dbName: target.dbName });
}

interface ActiveClient {
  client: DbClient;
  target: DbTarget;
}

interface Switch {
  target: DbTarget;
  done: Promise<void>;
}

let opener: DbClientOpener = openDefaultClient;
let active: ActiveClient | null = null;
let switching: Switch | null = null;
let preferredAccountId: string | null = null;
let initialized = false;
let initializing: Promise<void> | null = null;
const inFlight = new Set<Promise<unknown>>();

/**
 * The target of a call: an explicit account id (null included) wins; without one, the signed-in
 * account, else the preferred account set by `setActiveAccountDb`.
 */
export function resolveDbTarget(...explicit: [] | [string | null | undefined]): DbTarget {
  if (explicit.length > 0) return targetOf(explicit[0] ?? null);
  return targetOf(sessionAccountId() ?? preferredAccountId);
}

// Resolved on every call: the last answer is kept for the same id.
let lastTarget: { id: string | null; target: DbTarget } = { id: null, target: dbTargetFor(null) };
function targetOf(id: string | null): DbTarget {
  if (id !== lastTarget.id) lastTarget = { id, target: dbTargetFor(normalizeAccountId(id)) };
  return lastTarget.target;
}

/** The target of the current client, or null before the first database was opened. */
export function currentDbTarget(): DbTarget | null {
  return active ? { ...active.target } : null;
}

function openSwitch(target: DbTarget): Switch {
  const entry: Switch = { target, done: Promise.resolve() };
  entry.done = (async () => {
    await Promise.allSettled([...inFlight]);
    const client = await opener(target);
    const previous = active;
    active = { client, target };
    if (previous?.client.close) {
      try {
        await previous.client.close();
      } catch {
        // The previous database is left behind either way.
      }
    }
  })();
  return entry;
}

function track<T>(sending: Promise<T>): Promise<T> {
  inFlight.add(sending);
  const release = () => inFlight.delete(sending);
  sending.then(release, release);
  return sending;
}

/**
 * Sends through the client of the target `resolve` names, switching first when needed. The
 * statement leaves in the same step that checked that no switch is in flight and that the
 * current client is its target. The caller that started a switch keeps it marked until its own
 * statement is sent, so two callers wanting different databases take turns instead of undoing
 * each other's switch.
 */
async function withClient<T>(
  resolve: () => DbTarget,
  send: (current: ActiveClient) => Promise<T>,
): Promise<T> {
  for (;;) {
    if (switching) {
      const pending = switching;
      try {
        await pending.done;
      } catch (error) {
        if (pending.target.dbName === resolve().dbName) throw error;
      }
      // The caller that started it clears the mark once it has sent.
      if (switching === pending) await Promise.resolve();
      continue;
    }
    const target = resolve();
    if (active && active.target.dbName === target.dbName) return track(send(active));
    const entry = openSwitch(target);
    switching = entry;
    try {
      await entry.done;
    } catch (error) {
      if (switching === entry) switching = null;
      throw error;
    }
    try {
      const current = active;
      if (current && current.target.dbName === resolve().dbName) return track(send(current));
    } finally {
      if (switching === entry) switching = null;
    }
  }
}

function logWriteFailure(
  target: DbTarget,
  operation: 'execute' | 'executeBatch',
  error: unknown,
  details: Record<string, unknown>,
): void {
  log.error('[write-failed]', {
    operation,
    dbName: target.dbName,
    accountId: target.accountId,
    error: errorMessage(error),
    ...details,
  });
}

/** Sends at once when no switch is needed, else after the switch. */
function sendThrough<T>(
  resolve: () => DbTarget,
  send: (current: ActiveClient) => Promise<T>,
): Promise<T> {
  if (!switching && active && active.target.dbName === resolve().dbName) return track(send(active));
  return withClient(resolve, send);
}

function databaseOver(resolve: () => DbTarget): DbClient {
  return {
    execute(sql, params = []) {
      let target: DbTarget | null = null;
      return sendThrough(resolve, (current) => {
        target = current.target;
        return current.client.execute(sql, params);
      }).catch((error: unknown) => {
        logWriteFailure(target ?? resolve(), 'execute', error, {
          sql,
          params: describeParams(params),
        });
        throw error;
      });
    },
    query<T extends DbRow = DbRow>(sql: string, params: readonly unknown[] = []) {
      return sendThrough(resolve, (current) => current.client.query<T>(sql, params));
    },
    queryOne<T extends DbRow = DbRow>(sql: string, params: readonly unknown[] = []) {
      return sendThrough(resolve, (current) => current.client.queryOne<T>(sql, params));
    },
    async executeBatch(statements: readonly DbStatement[]) {
      let target: DbTarget | null = null;
      try {
        await sendThrough(resolve, (current) => {
          target = current.target;
          return current.client.executeBatch(statements);
        });
      } catch (error) {
        logWriteFailure(target ?? resolve(), 'executeBatch', error, {
          statementCount: statements.length,
          statements: statements.map((statement, index) => ({
            index,
            sql: statement.sql,
            params: describeParams(statement.params),
          })),
        });
        throw error;
      }
    },
  };
}

const opened = async () => undefined;

/** The database object: each call reaches the database of the target resolved at that call. */
const database: DbClient = databaseOver(() => resolveDbTarget());

/**
 * The database object itself: each call opens its target's client when it is not open yet, so a
 * statement sent through it goes out in the caller's own task, before work queued meanwhile.
 */
export const currentDb = (): DbClient => database;

/** Makes sure the client of the target exists and answers the database object. */
export async function getDbClient(
  ...accountId: [] | [string | null | undefined]
): Promise<DbClient> {
  await withClient(() => resolveDbTarget(...accountId), opened);
  return database;
}

/**
 * A database object bound to one account, for statements that name their account: they reach
 * that account's file whoever the auth store holds.
 */
export function getAccountDb(accountId: string | null): DbClient {
  const target = dbTargetFor(accountId);
  return databaseOver(() => target);
}

/** Sets the preferred account (trimmed; blank as none) and switches to its database. */
export async function setActiveAccountDb(accountId: string | null | undefined): Promise<void> {
  preferredAccountId = normalizeAccountId(accountId);
  const preferred = preferredAccountId;
  await withClient(() => resolveDbTarget(preferred), opened);
}

export interface InitDatabaseOptions {
  dataProfile?: DataMode;
}

/** Opens the first database and applies the data profile; once per page. */
export function initDatabase(options: InitDatabaseOptions = {}): Promise<void> {
  if (initialized) return Promise.resolve();
  if (initializing) return initializing;
  log.info('Initializing database...');
  initializing = (async () => {
    const db = await getDbClient();
    if (options.dataProfile) await ensureDataProfile(db, options.dataProfile);
    initialized = true;
    log.info('Database initialized');
  })()
    .catch((error: unknown) => {
      log.error('Failed to initialize database:', error);
      throw error;
    })
    .finally(() => {
      initializing = null;
    });
  return initializing;
}

export function isDatabaseInitialized(): boolean {
  return initialized;
}

/** Forgets every client and setting; for tests and benchmarks (an opener replaces the default). */
export function resetDbLayerForTests(nextOpener: DbClientOpener = openDefaultClient): void {
  opener = nextOpener;
  active = null;
  switching = null;
  preferredAccountId = null;
  initialized = false;
  initializing = null;
  inFlight.clear();
  lastTarget = { id: null, target: dbTargetFor(null) };
}
