// The shell's five database commands over in-memory SQLite databases (sql.js), one per account,
// each opened with the schema script as the shell opens its files (foreign keys off), with the
// shell's parameter mapping (`bindValue`) and row rules: rows come back as objects with sorted
// keys and BLOBs as padded Base64.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import initSqlJs, { type Database, type SqlValue, type Statement } from 'sql.js';
import { bindValue } from '@/db/dbParams';
import { dbTargetFor } from '@/db/dbTarget';
import { SCHEMA_SQL } from '@/db/schemaScript';
import { bytesToBase64 } from '@/lib/base64';

type Args = Record<string, unknown> | undefined;

export interface FakeDatabase {
  /** The database name the shell would use: "lumo", or "lumo-" and the sanitised account id. */
  readonly currentName: () => string;
  /** Names of the databases opened so far. */
  readonly names: () => string[];
  readonly commands: Record<string, (args: Args) => unknown>;
  /** Runs SQL directly on the current database (or the named one), for arranging and checking. */
  raw(sql: string, params?: unknown[], name?: string): Record<string, unknown>[];
  close(): void;
}

const require = createRequire(import.meta.url);
/** How many distinct statement texts of one batch the shell keeps prepared. */
const BATCH_KEPT_STATEMENTS = 16;
let sqlModule: Promise<initSqlJs.SqlJsStatic> | null = null;

/** sql.js for Node, given its WebAssembly bytes from the package. */
export function loadSql(): Promise<initSqlJs.SqlJsStatic> {
  sqlModule ??= initSqlJs({
    wasmBinary: readFileSync(require.resolve('sql.js/dist/sql-wasm.wasm')).buffer as ArrayBuffer,
  });
  return sqlModule;
}

function sanitizedName(accountId: unknown): string {
  return dbTargetFor(typeof accountId === 'string' ? accountId : null).dbName;
}

/**
 * The keys of a statement's rows in sorted order, each with the position of its value: a name
 * the statement repeats takes its last column's value.
 */
function rowShape(columns: string[]): Array<[string, number]> {
  const last = new Map<string, number>();
  columns.forEach((column, index) => last.set(column, index));
  return [...last].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

function rowObject(shape: Array<[string, number]>, values: SqlValue[]): Record<string, unknown> {
  const row: Record<string, unknown> = {};
  for (const [column, index] of shape) {
    const value = values[index];
    row[column] = value instanceof Uint8Array ? bytesToBase64(value) : value;
  }
  return row;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function createFakeDatabase(): Promise<FakeDatabase> {
  const SQL = await loadSql();
  const databases = new Map<string, Database>();
  let current = 'lumo';
  const open = (name: string): Database => {
    let found = databases.get(name);
    if (!found) {
      found = new SQL.Database();
      found.exec(SCHEMA_SQL);
      found.run('PRAGMA foreign_keys = OFF');
      databases.set(name, found);
    }
    return found;
  };
  const db = (): Database => open(current);

  const params = (args: Args): SqlValue[] => {
    const list = args?.params;
    if (!Array.isArray(list)) throw `invalid args \`params\`: expected an array`;
    return list.map(bindValue);
  };
  const sqlOf = (args: Args): string => {
    if (typeof args?.sql !== 'string') throw 'invalid args `sql`: expected a string';
    return args.sql;
  };

  const query = (
    sql: string,
    bound: SqlValue[],
    on: Database = db(),
  ): Record<string, unknown>[] => {
    let statement;
    try {
      statement = on.prepare(sql);
    } catch (error) {
      throw `Prepare failed: ${messageOf(error)}`;
    }
    try {
      try {
        statement.bind(bound);
      } catch (error) {
        throw `Query failed: ${messageOf(error)}`;
      }
      const rows: Record<string, unknown>[] = [];
      // the shape is the statement's: worked out once, not for every row
      const shape = rowShape(statement.getColumnNames());
      try {
        while (statement.step()) rows.push(rowObject(shape, statement.get()));
      } catch (error) {
        throw `Row error: ${messageOf(error)}`;
      }
      return rows;
    } finally {
      statement.free();
    }
  };

  /** Binds and runs a statement that must yield no rows; it is reset after, to serve again. */
  const run = (statement: Statement, bound: SqlValue[]): number => {
    try {
      statement.bind(bound);
      if (statement.step()) throw new Error('Execute returned results');
    } finally {
      statement.reset();
    }
    return db().getRowsModified();
  };

  const execute = (sql: string, bound: SqlValue[]): number => {
    try {
      const statement = db().prepare(sql);
      try {
        return run(statement, bound);
      } finally {
        statement.free();
      }
    } catch (error) {
      throw `Execute failed: ${messageOf(error)}`;
    }
  };

  /**
   * As the shell runs a batch: a text the batch repeats is prepared once and then rebound, for
   * the first few distinct texts; the others are prepared one by one.
   */
  const batchRunner = () => {
    const prepared = new Map<string, Statement>();
    return {
      execute(sql: string, bound: SqlValue[]): number {
        let statement = prepared.get(sql);
        if (!statement) {
          if (prepared.size >= BATCH_KEPT_STATEMENTS) return execute(sql, bound);
          try {
            statement = db().prepare(sql);
          } catch (error) {
            throw `Execute failed: ${messageOf(error)}`;
          }
          prepared.set(sql, statement);
        }
        try {
          return run(statement, bound);
        } catch (error) {
          throw `Execute failed: ${messageOf(error)}`;
        }
      },
      free(): void {
        for (const statement of prepared.values()) statement.free();
        prepared.clear();
      },
    };
  };

  const commands: Record<string, (args: Args) => unknown> = {
    db_init: (args) => {
      current = sanitizedName(args?.accountId);
      db();
      return null;
    },
    db_query: (args) => query(sqlOf(args), params(args)),
    db_query_one: (args) => query(sqlOf(args), params(args))[0] ?? null,
    db_execute: (args) => execute(sqlOf(args), params(args)),
    db_execute_batch: (args) => {
      const statements = args?.statements;
      if (!Array.isArray(statements)) throw 'invalid args `statements`: expected an array';
      const list = statements.map((entry: unknown) => {
        if (Array.isArray(entry)) {
          if (entry.length !== 2) throw 'invalid args `statements`: expected [sql, params]';
          return { sql: String(entry[0]), params: (entry[1] as unknown[]).map(bindValue) };
        }
        const record = entry as { sql?: unknown; params?: unknown };
        if (typeof record.sql !== 'string') throw 'invalid args `statements`: missing field `sql`';
        if (!Array.isArray(record.params))
          throw 'invalid args `statements`: missing field `params`';
        return { sql: record.sql, params: record.params.map(bindValue) };
      });
      db().run('BEGIN DEFERRED');
      const runner = batchRunner();
      try {
        for (const statement of list) {
          try {
            runner.execute(statement.sql, statement.params);
          } catch (error) {
            throw `Batch execute failed: ${String(error).replace(/^Execute failed: /, '')}`;
          }
        }
        runner.free();
        db().run('COMMIT');
      } catch (error) {
        runner.free();
        try {
          db().run('ROLLBACK');
        } catch {
          // Nothing left to roll back.
        }
        throw error;
      }
      return null;
    },
  };

  return {
    currentName: () => current,
    names: () => [...databases.keys()],
    commands,
    raw: (sql, rawParams = [], name) => query(sql, rawParams.map(bindValue), open(name ?? current)),
    close: () => {
      for (const database of databases.values()) database.close();
      databases.clear();
    },
  };
}
