// What the database panel reads, all through the database object.
import { getDbClient } from '@/db/dbLayer';
import type { DbRow } from '@/db/dbTypes';

export const TABLE_NAME_INVALID = '表名僅支持字母、數字、下劃線';
export const DEFAULT_PAGE_SIZE = 50;
export const INITIAL_SQL = "SELECT name FROM sqlite_master WHERE type='table';";

export interface TableSummary {
  name: string;
  count: number;
}

export interface TableColumn {
  index: number;
  field: string;
  type: string;
  notNull: boolean;
  defaultValue: unknown;
  primaryKey: boolean;
}

export interface TablePage {
  total: number;
  pageCount: number;
  rows: DbRow[];
}

/** Table names reach statements only when they are plain identifiers. */
export function checkedTableName(name: string): string {
  if (!/^[A-Za-z0-9_]+$/.test(name)) throw new Error(TABLE_NAME_INVALID);
  return name;
}

const quoted = (name: string) => `"${checkedTableName(name)}"`;

export async function listTables(): Promise<TableSummary[]> {
  const db = await getDbClient();
  const names = await db.query<{ name: string }>(
    "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
  );
  return Promise.all(
    names.map(async ({ name }) => {
      try {
        const row = await db.queryOne<{ count: number }>(
          `SELECT COUNT(*) as count FROM ${quoted(name)}`,
        );
        return { name, count: Number(row?.count ?? 0) };
      } catch {
        return { name, count: 0 };
      }
    }),
  );
}

export function filterTables(tables: readonly TableSummary[], search: string): TableSummary[] {
  const needle = search.trim().toLowerCase();
  return needle ? tables.filter((table) => table.name.toLowerCase().includes(needle)) : [...tables];
}

export async function tableColumns(name: string): Promise<TableColumn[]> {
  const rows = await (await getDbClient()).query(`PRAGMA table_info(${quoted(name)})`);
  return rows.map((row) => ({
    index: Number(row.cid),
    field: String(row.name),
    type: String(row.type ?? ''),
    notNull: Number(row.notnull) !== 0,
    defaultValue: row.dflt_value ?? null,
    primaryKey: Number(row.pk) !== 0,
  }));
}

export function pageCountOf(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / Math.max(1, pageSize)));
}

export async function tablePage(name: string, page: number, pageSize: number): Promise<TablePage> {
  const db = await getDbClient();
  const table = quoted(name);
  const counted = await db.queryOne<{ count: number }>(`SELECT COUNT(*) as count FROM ${table}`);
  const total = Number(counted?.count ?? 0);
  const rows = await db.query(`SELECT * FROM ${table} LIMIT ? OFFSET ?`, [
    pageSize,
    (page - 1) * pageSize,
  ]);
  return { total, pageCount: pageCountOf(total, pageSize), rows };
}

export interface ConsoleResult {
  rows: DbRow[];
  elapsedMs: number;
}

export async function runConsoleSql(
  text: string,
  clock: () => number = () => performance.now(),
): Promise<ConsoleResult> {
  const sql = text.trim();
  if (!sql) return { rows: [], elapsedMs: 0 };
  const started = clock();
  const rows = await (await getDbClient()).query(sql);
  return { rows, elapsedMs: Math.round(clock() - started) };
}

/** How a cell shows: "NULL" for null, JSON text for objects. */
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}
