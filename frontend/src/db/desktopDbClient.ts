// The database client inside the desktop shell: each operation is one of the shell's database
// commands on the account file that the last `db_init` opened. It holds no state of its own.
import { dbExecute, dbExecuteBatch, dbInit, dbQuery, dbQueryOne } from '@/shell';
import type { DbClient, DbRow, DbStatement } from './dbTypes';

// Texts are wrapped by the command wrappers; an undefined element travels as null.
const defined = (params: readonly unknown[] = []) =>
  params.map((param) => (param === undefined ? null : param));

export class DesktopDbClient implements DbClient {
  /** Opens (or switches the shell to) the account's database file. */
  static async open(accountId: string | null): Promise<DesktopDbClient> {
    await dbInit(accountId);
    return new DesktopDbClient();
  }

  execute(sql: string, params?: readonly unknown[]): Promise<number> {
    return dbExecute(sql, defined(params));
  }

  query<T extends DbRow = DbRow>(sql: string, params?: readonly unknown[]): Promise<T[]> {
    return dbQuery<T>(sql, defined(params));
  }

  async queryOne<T extends DbRow = DbRow>(
    sql: string,
    params?: readonly unknown[],
  ): Promise<T | null> {
    return (await dbQueryOne<T>(sql, defined(params))) ?? null;
  }

  async executeBatch(statements: readonly DbStatement[]): Promise<void> {
    await dbExecuteBatch(statements.map(({ sql, params }) => ({ sql, params: defined(params) })));
  }
}
