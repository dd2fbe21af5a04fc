// The shell's five database commands over an in-memory SQLite database (sql.js), with the shell's
// parameter and row rules: wrapped text parameters are decoded, booleans bind as 1 and 0, other
// objects and arrays as compact JSON; rows come back as objects with sorted keys and BLOBs as
// padded Base64.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import initSqlJs, { type Database, type SqlValue } from 'sql.js';
import { base64ToText, bytesToBase64 } from '@/lib/base64';

type Args = Record<string, unknown> | undefined;

export interface FakeDatabase {
  /** The database name the shell would use: "lumo", or "lumo-" and the sanitised account id. */
  readonly currentName: () => string;
  readonly commands: Record<string, (args: Args) => unknown>;
  /** Runs SQL directly, for arranging and checking test data. */
  raw(sql: string, params?: unknown[]): Record<string, unknown>[];
  close(): void;
}

const require = createRequire(import.meta.url);
let sqlModule: Promise<initSqlJs.SqlJsStatic> | null = null;

function loadSql(): Promise<initSqlJs.SqlJsStatic> {
  sqlModule ??= initSqlJs({
    wasmBinary: readFileSync(require.resolve('sql.js/dist/sql-wasm.wasm')).buffer as ArrayBuffer,
  });
  return sqlModule;
}

function sortedJson(value: unknown): string {
  return JSON.stringify(value, (_key, inner: unknown) => {
    if (inner && typeof inner === 'object' && !Array.isArray(inner)) {
      return Object.fromEntries(
        Object.entries(inner as Record<string, unknown>).sort(([a], [b]) =>
          a < b ? -1 : a > b ? 1 : 0,
        ),
      );
    }
    return inner;
  });
}

function isWrapped(value: Record<string, unknown>): value is { value: string } {
  return (
    value.__lumoDbParam === 'string' &&
    value.encoding === 'base64' &&
    typeof value.value === 'string'
  );
}

/** Maps one JSON parameter to the value the shell would bind. */
export function bindValue(value: unknown): SqlValue {
  if (value === null || value === undefined) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'number' || typeof value === 'string') return value;
  if (typeof value === 'object' && !Array.isArray(value)) {
    const record = value as Record<string, unknown>;
    if (isWrapped(record)) {
      try {
        return base64ToText(record.value);
      } catch {
        return sortedJson(record);
      }
    }
  }
  return sortedJson(value);
}

function sanitizedName(accountId: unknown): string {
  if (typeof accountId !== 'string' || !accountId.trim()) return 'lumo';
  const trimmed = accountId.trim();
  return `lumo-${[...trimmed].map((ch) => (/^[A-Za-z0-9_-]$/.test(ch) ? ch : '_')).join('')}`;
}

function rowObject(columns: string[], values: SqlValue[]): Record<string, unknown> {
  const row: Record<string, unknown> = {};
  columns.forEach((column, index) => {
    const value = values[index];
    row[column] = value instanceof Uint8Array ? bytesToBase64(value) : value;
  });
  return Object.fromEntries(Object.entries(row).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function createFakeDatabase(): Promise<FakeDatabase> {
  const SQL = await loadSql();
  const databases = new Map<string, Database>();
  let current = 'lumo';
  const db = (): Database => {
    let found = databases.get(current);
    if (!found) {
      found = new SQL.Database();
      databases.set(current, found);
    }
    return found;
  };

  const params = (args: Args): SqlValue[] => {
    const list = args?.params;
    if (!Array.isArray(list)) throw `invalid args \`params\`: expected an array`;
    return list.map(bindValue);
  };
  const sqlOf = (args: Args): string => {
    if (typeof args?.sql !== 'string') throw 'invalid args `sql`: expected a string';
    return args.sql;
  };

  const query = (sql: string, bound: SqlValue[]): Record<string, unknown>[] => {
    let statement;
    try {
      statement = db().prepare(sql);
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
      const columns = statement.getColumnNames();
      try {
        while (statement.step()) rows.push(rowObject(columns, statement.get()));
      } catch (error) {
        throw `Row error: ${messageOf(error)}`;
      }
      return rows;
    } finally {
      statement.free();
    }
  };

  const execute = (sql: string, bound: SqlValue[]): number => {
    try {
      const statement = db().prepare(sql);
      try {
        statement.bind(bound);
        if (statement.step()) throw new Error('Execute returned results');
      } finally {
        statement.free();
      }
      return db().getRowsModified();
    } catch (error) {
      throw `Execute failed: ${messageOf(error)}`;
    }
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
      try {
        for (const statement of list) {
          try {
            execute(statement.sql, statement.params);
          } catch (error) {
            throw `Batch execute failed: ${String(error).replace(/^Execute failed: /, '')}`;
          }
        }
        db().run('COMMIT');
      } catch (error) {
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
    commands,
    raw: (sql, rawParams = []) => query(sql, rawParams.map(bindValue)),
    close: () => {
      for (const database of databases.values()) database.close();
      databases.clear();
    },
  };
}
