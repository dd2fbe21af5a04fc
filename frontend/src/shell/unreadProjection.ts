// Projects the account's unread total onto the shell (dock badge, tray, widget), sending only
// changes unless a forced update is asked for.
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
  project(count: number, options?: { force?: boolean }): Promise<void>;
  readonly lastSent: number | null;
  reset(): void;
}

export function createUnreadProjector(
  send: (count: number) => Promise<unknown> = updateUnreadCount,
): UnreadProjector {
  let lastSent: number | null = null;
  return {
    async project(count, options = {}) {
      const normalized = normalizeUnreadCount(count);
      if (!options.force && normalized === lastSent) return;
      lastSent = normalized;
      try {
        await send(normalized);
      } catch {
        // The projection is best effort; the next change sends again.
      }
    },
    get lastSent() {
      return lastSent;
    },
    reset() {
      lastSent = null;
    },
  };
}

export const unreadProjection = createUnreadProjector();

export function projectUnreadCount(count: number, options?: { force?: boolean }): Promise<void> {
  return unreadProjection.project(count, options);
}
