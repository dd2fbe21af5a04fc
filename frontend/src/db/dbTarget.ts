// The database of an account, named as the shell names its file: "lumo" without an account,
// else "lumo-" followed by the id with every UTF-16 unit outside [A-Za-z0-9_-] replaced by "_".
import type { DbTarget } from './dbTypes';

export const DEFAULT_DB_NAME = 'lumo';

/** Trims an account id; blank, null and undefined all mean "no account". */
export function normalizeAccountId(value: string | null | undefined): string | null {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  return trimmed ? trimmed : null;
}

/** Replaces each UTF-16 code unit that is not an ASCII letter, digit, "_" or "-" by "_". */
export function sanitizeAccountId(accountId: string): string {
  // Without the "u" flag the class matches single code units, so a surrogate pair gives "__".
  return accountId.replace(/[^A-Za-z0-9_-]/g, '_');
}

export function dbTargetFor(accountId: string | null | undefined): DbTarget {
  const id = normalizeAccountId(accountId);
  if (!id) return { accountId: null, dbName: DEFAULT_DB_NAME };
  const sanitized = sanitizeAccountId(id);
  return { accountId: sanitized, dbName: `${DEFAULT_DB_NAME}-${sanitized}` };
}
