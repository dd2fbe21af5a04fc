// The signed-in account's session: one object per account and tenant, begun at sign-in and at a
// tenant switch, dropped at sign-out and at a tenant switch. Every module that keeps state for the
// account registers it here as a part; dropping the session drops every part, in the reverse
// order of registration, so sign-out and a tenant switch are one call rather than a list of resets.
// Work started under a session checks `isCurrent()` (or its signal) before it writes, so a late
// answer of an earlier session writes nothing into the next one.
import { createLogger } from '@/lib/logger';

/**
 * Why a session ends: the account signs out (or another account signs in), the account moves to
 * another tenant, or the same account and tenant commit their session again (its tenant list or
 * snapshot changed).
 */
export type SessionEnd = 'sign-out' | 'tenant-switch' | 'renewal';

export const ALL_ENDS: readonly SessionEnd[] = ['sign-out', 'tenant-switch', 'renewal'];
/** The ends that leave another account or tenant behind. */
export const SCOPE_ENDS: readonly SessionEnd[] = ['sign-out', 'tenant-switch'];

export interface SessionScope {
  accountId: string;
  tenantId: string | null;
}

export interface AccountSession extends SessionScope {
  /** Counts up with every session of the page; never repeats. */
  readonly epoch: number;
  /** Aborted when the session is dropped. */
  readonly signal: AbortSignal;
  /** True until the session is dropped. */
  isCurrent(): boolean;
}

/** State a module keeps for the account: what to drop, and at which ends. */
export interface SessionPart {
  name: string;
  ends: readonly SessionEnd[];
  drop(end: SessionEnd): void;
}

const log = createLogger('AccountSession');

const parts: SessionPart[] = [];
let current: (AccountSession & { controller: AbortController }) | null = null;
let epoch = 0;
/** How many times the page has seen each end; guards compare these. */
const endCounts: Record<SessionEnd, number> = { 'sign-out': 0, 'tenant-switch': 0, renewal: 0 };

/** Adds a part; the answer takes it back (a component's part lives as long as it is mounted). */
export function registerSessionPart(part: SessionPart): () => void {
  parts.push(part);
  return () => {
    const index = parts.indexOf(part);
    if (index >= 0) parts.splice(index, 1);
  };
}

/** The names of the parts registered now, in registration order. */
export function sessionPartNames(): string[] {
  return parts.map((part) => part.name);
}

export function currentAccountSession(): AccountSession | null {
  return current;
}

/** The epoch of the current session, or of the last one dropped while none is current. */
export function sessionEpoch(): number {
  return epoch;
}

function dropParts(end: SessionEnd): void {
  for (const part of [...parts].reverse()) {
    if (!part.ends.includes(end)) continue;
    try {
      part.drop(end);
    } catch (error) {
      log.warn('session part failed to drop', { part: part.name, end }, error);
    }
  }
}

/**
 * Drops the current session (if any) and every part that belongs to it at this end. A sign-out
 * without a current session still drops the parts: state may have been loaded ahead of it.
 */
export function endSession(end: SessionEnd): void {
  const ending = current;
  current = null;
  epoch += 1;
  endCounts[end] += 1;
  ending?.controller.abort();
  dropParts(end);
  log.info('session ended', { end, epoch: ending?.epoch ?? null });
}

function begin(scope: SessionScope): AccountSession {
  epoch += 1;
  const controller = new AbortController();
  const session: AccountSession & { controller: AbortController } = {
    accountId: scope.accountId,
    tenantId: scope.tenantId,
    epoch,
    signal: controller.signal,
    controller,
    isCurrent: () => current === session,
  };
  current = session;
  return session;
}

/** How the current session ends when `scope` takes its place; null when it stays. */
function endFor(scope: SessionScope): SessionEnd | null {
  if (!current) return null;
  if (current.accountId !== scope.accountId) return 'sign-out';
  if (current.tenantId !== scope.tenantId) return 'tenant-switch';
  return null;
}

/**
 * Makes `scope` the current session: the same account and tenant keep theirs; another tenant
 * of the account ends it as a tenant switch, another account as a sign-out.
 */
export function enterSession(scope: SessionScope): AccountSession {
  const end = endFor(scope);
  if (end) endSession(end);
  return current ?? begin(scope);
}

/**
 * A committed session: always a new one. The current one ends as a tenant switch or sign-out when
 * the scope moves, else as a renewal.
 */
export function renewSession(scope: SessionScope): AccountSession {
  endSession(endFor(scope) ?? 'renewal');
  return begin(scope);
}

/**
 * A guard for asynchronous work whose answer belongs to the session: true until the session
 * ends at one of `ends` (by default any end that leaves the account or tenant behind).
 */
export function sessionGuard(ends: readonly SessionEnd[] = SCOPE_ENDS): () => boolean {
  const taken = ends.map((end) => endCounts[end]);
  return () => ends.every((end, index) => endCounts[end] === taken[index]);
}

/** Tests start from no session; the registered parts stay (they belong to the loaded modules). */
export function resetAccountSessionForTests(): void {
  current?.controller.abort();
  current = null;
  epoch += 1;
  for (const end of ALL_ENDS) endCounts[end] += 1;
}
