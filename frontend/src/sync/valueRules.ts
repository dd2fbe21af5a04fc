// The value rules of the synchronisation statements: times as milliseconds, flags as 0/1, and
// the cursors kept in user_config.
import type { DbClient, DbStatement } from '@/db/dbTypes';

/** A number as it is, a date as its milliseconds, a text parsed as a date; else null. */
export function timeValue(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value.getTime() : null;
  if (typeof value === 'string' && value.trim()) {
    const parsed = Date.parse(value);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

export const flag = (value: unknown): number => (value === true ? 1 : 0);

/** "x, else y": y when x is missing or empty text. */
export function orElse<T>(value: T | null | undefined, fallback: T): T {
  return value === undefined || value === null || value === '' ? fallback : value;
}

/** A finite number of at least 0, or a non-blank text holding one; anything else is 0. */
export function cursorValue(raw: unknown): number {
  const value = typeof raw === 'string' && raw.trim() ? Number(raw) : raw;
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0;
}

export async function readCursor(db: DbClient, key: string): Promise<number> {
  const row = await db.queryOne<{ value: unknown }>('SELECT value FROM user_config WHERE key = ?', [
    key,
  ]);
  return cursorValue(row?.value);
}

export function cursorStatement(key: string, value: number, now: number): DbStatement {
  return {
    sql: 'INSERT OR REPLACE INTO user_config (key, value, updated_at) VALUES (?, ?, ?)',
    params: [key, String(value < 0 ? 0 : value), now],
  };
}

export interface AccountScope {
  accountId: string | null;
  tenantId: string | null;
}

/** The account of "current_user_id" and its current tenant in auth_sessions. */
export async function readAccountScope(db: DbClient): Promise<AccountScope> {
  const user = await db.queryOne<{ value: unknown }>(
    'SELECT value FROM user_config WHERE key = ?',
    ['current_user_id'],
  );
  const accountId = typeof user?.value === 'string' && user.value.trim() ? user.value.trim() : null;
  if (!accountId) return { accountId: null, tenantId: null };
  const session = await db.queryOne<{ current_tenant_id: unknown }>(
    'SELECT current_tenant_id FROM auth_sessions WHERE account_id = ?',
    [accountId],
  );
  const tenant = session?.current_tenant_id;
  const tenantId = typeof tenant === 'string' && tenant.trim() ? tenant.trim() : null;
  return { accountId, tenantId };
}

/** The job's base key + ":" + tenant + ":" + account when both are known, else the base key. */
export function scopedCursorKey(base: string, scope: AccountScope): string {
  return scope.accountId && scope.tenantId ? `${base}:${scope.tenantId}:${scope.accountId}` : base;
}
