// Projects the account's unread total onto the shell (dock badge, tray, widget), sending only
// changes unless a forced update is asked for, one report at a time.
import { updateUnreadCount } from './windows';

export function normalizeUnreadCount(value: number): number {
  return Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

/** The account's unread count: the sum of its tenants' counts, each floored, others as 0. */
export function accountUnreadTotal(tenants: ReadonlyArray<{ unreadCount?: unknown }>): number {
  return tenants.reduce(
    (sum, tenant) =>
      sum + (typeof tenant.unreadCount === 'number' ? normalizeUnreadCount(tenant.unreadCount) : 0),
    0,
  );
}

export interface UnreadProjector {
  /** Answers once the count, or a later one, has been handed to the shell. */
  project(count: number, options?: { force?: boolean }): Promise<void>;
  /** The last count handed to the shell, or waiting to be. */
  readonly lastSent: number | null;
  reset(): void;
}

/**
 * One report at a time: the shell carries each on a worker of its own, so two reports in flight
 * together may reach the dock and the tray in either order, and each show the other's count. A
 * report made while one is in flight waits for it; of several waiting only the latest is sent.
 */
export function createUnreadProjector(
  send: (count: number) => Promise<unknown> = updateUnreadCount,
): UnreadProjector {
  let lastSent: number | null = null;
  let waiting: number | null = null;
  let running: Promise<void> | null = null;

  async function drain(): Promise<void> {
    while (waiting !== null) {
      const count = waiting;
      waiting = null;
      lastSent = count;
      try {
        await send(count);
      } catch {
        // The projection is best effort; the next change sends again.
      }
    }
    running = null;
  }

  return {
    project(count, options = {}) {
      const normalized = normalizeUnreadCount(count);
      const latest = waiting ?? lastSent;
      if (!options.force && normalized === latest) return running ?? Promise.resolve();
      waiting = normalized;
      running ??= drain();
      return running;
    },
    get lastSent() {
      return waiting ?? lastSent;
    },
    reset() {
      lastSent = null;
      waiting = null;
    },
  };
}

export const unreadProjection = createUnreadProjector();

export function projectUnreadCount(count: number, options?: { force?: boolean }): Promise<void> {
  return unreadProjection.project(count, options);
}
