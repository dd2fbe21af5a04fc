// The records every database client shares: statements, rows, targets and the four operations.
import type { DbRow } from '@/shell';

export type { DbRow };

export interface DbStatement {
  sql: string;
  params?: readonly unknown[];
}

/** One account's database (or the default one): the operations every client offers. */
export interface DbClient {
  /** Runs a statement; answers the number of changed rows. */
  execute(sql: string, params?: readonly unknown[]): Promise<number>;
  query<T extends DbRow = DbRow>(sql: string, params?: readonly unknown[]): Promise<T[]>;
  /** The first row, or null. */
  queryOne<T extends DbRow = DbRow>(sql: string, params?: readonly unknown[]): Promise<T | null>;
  /** Applies every statement in one transaction. */
  executeBatch(statements: readonly DbStatement[]): Promise<void>;
  close?(): Promise<void> | void;
}

/** Which database a statement reaches: no account gives "lumo", else "lumo-" and the sanitised id. */
export interface DbTarget {
  accountId: string | null;
  dbName: string;
}
