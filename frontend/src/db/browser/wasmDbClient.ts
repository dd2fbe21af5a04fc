// The database client outside the desktop shell: SQLite (sql.js) inside the page, the whole file
// kept in IndexedDB and saved one second after the last write.
import type { Database, SqlValue } from 'sql.js';
import { createLogger } from '@/lib/logger';
import { bindValues } from '../dbParams';
import { DEFAULT_DB_NAME } from '../dbTarget';
import type { DbClient, DbRow, DbStatement } from '../dbTypes';
import { setUpBrowserSchema } from './browserSchema';
import {
  indexedDbFileStore,
  UNREADABLE_FILE_KEY,
  type DatabaseFileStore,
} from './indexedDbFileStore';
import { loadSqlEngine } from './sqlEngine';

const log = createLogger('DB');

export const SAVE_DELAY_MS = 1000;
export const INITIALIZATION_FAILED = 'Database initialization failed';

export interface WasmDbClientOptions {
  dbName?: string;
  store?: DatabaseFileStore;
}

function rowOf(columns: string[], values: SqlValue[]): DbRow {
  const row: DbRow = {};
  columns.forEach((column, index) => {
    row[column] = values[index];
  });
  return row;
}

export class WasmDbClient implements DbClient {
  readonly dbName: string;
  private readonly store: DatabaseFileStore;
  private db: Database | null = null;
  private initialization: Promise<Database | null> | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private saving: Promise<void> = Promise.resolve();
  private readonly flushOnHide = () => {
    if (typeof document !== 'undefined' && document.visibilityState !== 'hidden') return;
    this.flush();
  };
  private readonly flushOnPageHide = () => this.flush();

  constructor(options: WasmDbClientOptions = {}) {
    this.dbName = options.dbName?.trim() || DEFAULT_DB_NAME;
    this.store = options.store ?? indexedDbFileStore;
  }

  /** Shared by concurrent callers and never retried: a failure fails every later call. */
  private ready(): Promise<Database> {
    this.initialization ??= this.initialize();
    return this.initialization.then((db) => {
      if (!db) throw new Error(INITIALIZATION_FAILED);
      return db;
    });
  }

  private async initialize(): Promise<Database | null> {
    const SQL = await loadSqlEngine();
    const stored = await this.store.read(this.dbName);
    let db: Database | null = null;
    if (stored) {
      try {
        db = new SQL.Database(stored);
        setUpBrowserSchema(db);
      } catch (error) {
        log.warn('Failed to load existing database, recreating:', error);
        db?.close();
        db = null;
        // Kept aside so that the fresh file's first save does not destroy what may be recovered.
        await this.store.write(this.dbName, stored, UNREADABLE_FILE_KEY);
      }
    }
    if (!db) {
      db = new SQL.Database();
      setUpBrowserSchema(db);
    }
    this.db = db;
    if (typeof window !== 'undefined') {
      window.addEventListener('pagehide', this.flushOnPageHide);
      document.addEventListener('visibilitychange', this.flushOnHide);
    }
    this.scheduleSave();
    return db;
  }

  private scheduleSave(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      void this.save();
    }, SAVE_DELAY_MS);
  }

  /** Writes a pending save now (the page is going away or hidden). */
  private flush(): void {
    if (this.saveTimer === null) return;
    clearTimeout(this.saveTimer);
    this.saveTimer = null;
    void this.save();
  }

  private save(): Promise<void> {
    const db = this.db;
    if (!db) return this.saving;
    const bytes = db.export();
    this.saving = this.saving
      .then(() => this.store.write(this.dbName, bytes))
      .catch((error: unknown) => {
        // Not retried: the next write schedules another save.
        log.warn('saving the browser database failed', error);
      });
    return this.saving;
  }

  async execute(sql: string, params?: readonly unknown[]): Promise<number> {
    const db = await this.ready();
    db.run(sql, bindValues(params));
    const changed = db.getRowsModified();
    this.scheduleSave();
    return changed;
  }

  async query<T extends DbRow = DbRow>(sql: string, params?: readonly unknown[]): Promise<T[]> {
    const db = await this.ready();
    const statement = db.prepare(sql);
    try {
      statement.bind(bindValues(params));
      const columns = statement.getColumnNames();
      const rows: T[] = [];
      while (statement.step()) rows.push(rowOf(columns, statement.get()) as T);
      return rows;
    } finally {
      statement.free();
    }
  }

  async queryOne<T extends DbRow = DbRow>(
    sql: string,
    params?: readonly unknown[],
  ): Promise<T | null> {
    return (await this.query<T>(sql, params))[0] ?? null;
  }

  async executeBatch(statements: readonly DbStatement[]): Promise<void> {
    const db = await this.ready();
    db.run('BEGIN TRANSACTION');
    try {
      for (const statement of statements) db.run(statement.sql, bindValues(statement.params));
      db.run('COMMIT');
    } catch (error) {
      try {
        db.run('ROLLBACK');
      } catch {
        // The failed statement already ended the transaction.
      }
      throw error;
    }
    this.scheduleSave();
  }

  /** Cancels a pending save, stores the database and closes it. */
  async close(): Promise<void> {
    if (!this.initialization) return;
    const db = await this.initialization.catch(() => null);
    if (!db) return;
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    await this.save();
    db.close();
    this.db = null;
    this.initialization = Promise.resolve(null);
    if (typeof window !== 'undefined') {
      window.removeEventListener('pagehide', this.flushOnPageHide);
      document.removeEventListener('visibilitychange', this.flushOnHide);
    }
  }
}
