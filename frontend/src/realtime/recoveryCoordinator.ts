// The recovery coordinator: after every (re)connection, return to the foreground and return of
// the network, one run replays what the account missed offline and refreshes the local copies.
// Single-flight with a cool-down; the first run after a session start only clears the queue.
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import type { DbClient } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import {
  RECOVERY_LAST_CONNECT_AT,
  RECOVERY_LAST_OFFLINE_REFRESH,
  RECOVERY_LAST_RUN_AT,
  queueSyncRetry,
  writeSyncMetadata,
} from './recoveryRecords';
import type { OfflineReplay } from './offlineReplay';

export const RECOVERY_COOLDOWN_MS = 1000;
export const AUTHENTICATED_STARTUP = 'authenticated-startup';

const log = createLogger('Realtime');

export interface RecoveryContext {
  onlineId: string;
  tenantId: string;
  token: string;
}

/** One domain refresh of a run; its queue entity names it in sync_queue. */
export interface RecoveryRefresh {
  entity: 'chat-room-refresh' | 'task-refresh' | 'todo-refresh' | 'crm-refresh';
  run(context: RecoveryContext, reason: string): Promise<unknown>;
}

export interface RecoveryDeps {
  context(): RecoveryContext | null;
  db(): Promise<DbClient>;
  replay: OfflineReplay;
  refreshes(): readonly RecoveryRefresh[];
  now?: () => number;
  cooldownMs?: number;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createRecoveryCoordinator(deps: RecoveryDeps) {
  const now = deps.now ?? Date.now;
  const cooldownMs = deps.cooldownMs ?? RECOVERY_COOLDOWN_MS;
  let inFlight: Promise<void> | null = null;
  let lastStartedAt = 0;
  let cleanOnlyArmed = false;

  async function runDomain(
    db: DbClient,
    context: RecoveryContext,
    reason: string,
    refresh: RecoveryRefresh,
  ): Promise<void> {
    try {
      await refresh.run(context, reason);
    } catch (error) {
      log.error('error recovery domain refresh failed', { entity: refresh.entity, reason }, error);
      await queueSyncRetry(db, {
        entity: refresh.entity,
        entityId: context.tenantId,
        payload: { reason, onlineId: context.onlineId, error: messageOf(error) },
        now: now(),
      });
    }
  }

  async function run(context: RecoveryContext, reason: string, startedAt: number): Promise<void> {
    const cleanOnly = cleanOnlyArmed;
    log.info('start socket recovery', {
      recoveryId: `socket-recovery-${startedAt}`,
      reason,
      onlineId: context.onlineId,
      tenantId: context.tenantId,
      cleanOnly,
    });
    const db = await deps.db();
    await writeSyncMetadata(db, RECOVERY_LAST_CONNECT_AT, startedAt, reason);
    if (cleanOnly) {
      cleanOnlyArmed = false;
      await deps.replay.cleanOnly(context.onlineId, now());
      await writeSyncMetadata(db, RECOVERY_LAST_RUN_AT, now(), `${reason}:clean-only`);
      return;
    }
    try {
      const { lastRefreshTime } = await deps.replay.replay(context.onlineId, context.tenantId);
      if (lastRefreshTime > 0) {
        await writeSyncMetadata(
          db,
          `${RECOVERY_LAST_OFFLINE_REFRESH}${context.onlineId}`,
          lastRefreshTime,
          reason,
        );
      }
    } catch (error) {
      log.error('error offline replay failed', { reason }, error);
      await queueSyncRetry(db, {
        entity: 'offline-replay',
        entityId: context.onlineId,
        payload: { reason, tenantId: context.tenantId },
        now: now(),
      });
    }
    const refreshes = deps
      .refreshes()
      .filter(
        (refresh) => reason !== AUTHENTICATED_STARTUP || refresh.entity !== 'chat-room-refresh',
      );
    await Promise.all(refreshes.map((refresh) => runDomain(db, context, reason, refresh)));
    await writeSyncMetadata(db, RECOVERY_LAST_RUN_AT, now(), reason);
    sendDataSyncComplete();
  }

  return {
    /** Runs one recovery; answers the run in flight, or nothing when cooled down or signed out. */
    triggerSocketRecovery(reason: string, options: { force?: boolean } = {}): Promise<void> {
      const context = deps.context();
      if (!context) return Promise.resolve();
      // A trigger that starts no run of its own (shared or cooled down) ends the clean-only mark:
      // the run that is going, or has just gone, supplies the data, and a mark left for a later
      // run would clear that run's queue without replaying it.
      if (inFlight) {
        cleanOnlyArmed = false;
        return inFlight;
      }
      const startedAt = now();
      if (!options.force && lastStartedAt > 0 && startedAt - lastStartedAt < cooldownMs) {
        cleanOnlyArmed = false;
        return Promise.resolve();
      }
      lastStartedAt = startedAt;
      const current = run(context, reason, startedAt).finally(() => {
        if (inFlight === current) inFlight = null;
      });
      inFlight = current;
      return current;
    },

    armNextSocketRecoveryAsCleanOnly(): void {
      cleanOnlyArmed = true;
    },

    resetSocketRecoveryCoordinator(): void {
      inFlight = null;
      lastStartedAt = 0;
      cleanOnlyArmed = false;
    },
  };
}

export type RecoveryCoordinator = ReturnType<typeof createRecoveryCoordinator>;
