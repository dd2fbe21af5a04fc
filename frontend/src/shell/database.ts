// The local database commands; text parameters travel wrapped so that any character survives.
import { textToBase64 } from '@/lib/base64';
import { invokeRequired } from './invoker';
import type { DbBatchStatement, DbRow, WrappedDbParam } from './shellTypes';

export const DB_PARAM_MARKER = '__lumoDbParam';

/** Wraps a text parameter so that any character survives the command channel. */
export function wrapDbParam(text: string): WrappedDbParam {
  // the marker's name spelled out: a literal key builds the object on the fast path
  return { __lumoDbParam: 'string', encoding: 'base64', value: textToBase64(text) };
}

export function wrapDbParams(params: readonly unknown[]): unknown[] {
  return params.map((param) => (typeof param === 'string' ? wrapDbParam(param) : param));
}

export function dbInit(accountId?: string | null): Promise<void> {
  return invokeRequired('db_init', { accountId: accountId ?? null });
}

/** The account database file the shell found damaged when it last tried to open one. */
export interface DamagedDbFile {
  fileName: string;
}

export interface RebuiltDbFile {
  fileName: string;
  /** The name the damaged file was kept under, beside the fresh one. */
  setAsideName: string;
}

/** The file the shell's last failed set-up found damaged, or null. */
export function dbDamagedFile(): Promise<DamagedDbFile | null> {
  return invokeRequired('db_damaged_file', {});
}

/** Sets the damaged file aside and opens a fresh, empty one in its place. */
export function dbRebuild(): Promise<RebuiltDbFile> {
  return invokeRequired('db_rebuild', {});
}

export function dbExecute(sql: string, params: readonly unknown[] = []): Promise<number> {
  return invokeRequired('db_execute', { sql, params: wrapDbParams(params) });
}

export function dbQuery<T extends DbRow = DbRow>(
  sql: string,
  params: readonly unknown[] = [],
): Promise<T[]> {
  // the rows' columns are what the caller's statement selects
  return invokeRequired('db_query', { sql, params: wrapDbParams(params) }) as Promise<T[]>;
}

export function dbQueryOne<T extends DbRow = DbRow>(
  sql: string,
  params: readonly unknown[] = [],
): Promise<T | null> {
  return invokeRequired('db_query_one', { sql, params: wrapDbParams(params) }) as Promise<T | null>;
}

export function dbExecuteBatch(statements: readonly DbBatchStatement[]): Promise<void> {
  return invokeRequired('db_execute_batch', {
    statements: statements.map((statement) => ({
      sql: statement.sql,
      params: wrapDbParams(statement.params ?? []),
    })),
  });
}
