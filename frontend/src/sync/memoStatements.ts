// Memo rows and the memo step of the synchronisation: from its cursor, a clear at cursor 0 (the
// scope's memos stored when it began, or all of them when the scope is unknown, which also drops
// the other memo cursors), every memo written, and the cursor in the same batch.
import type { DbClient, DbStatement } from '@/db/dbTypes';
import type { ServerTodo, TodoPage } from '@/todos/todoServer';
import {
  cursorStatement,
  readAccountScope,
  readCursor,
  scopedCursorKey,
  timeValue,
  type AccountScope,
} from './valueRules';

export const TODO_CURSOR_KEY = 'sync.cursor.todos.todoList';
export const TODO_PAGE_SIZE = 500;
// the task step's limits
export const MEMO_MAX_PAGES = 20;
export const MEMO_MAX_DURATION_MS = 30_000;
const COMPLETED = new Set(['done', 'complete', 'completed', 'finish', 'finished']);

export function isCompletedTodo(todo: ServerTodo): boolean {
  return (
    COMPLETED.has(
      String(todo.status ?? '')
        .trim()
        .toLowerCase(),
    ) || (timeValue(todo.completeTime) ?? 0) > 0
  );
}

/** A memo the server reports as "Delete" is stored deleted, at its update time. */
function deletedAt(todo: ServerTodo): number | null {
  if (String(todo.status ?? '').toLowerCase() !== 'delete') return null;
  return timeValue(todo.updateTime) ?? Date.now();
}

const given = (value: string | null | undefined, fallback: string | null) =>
  value === undefined || value === null ? fallback : value;

/** The memo row; `syncedAt` adds the eleventh column. */
export function memoRowStatement(
  todo: ServerTodo,
  scope: AccountScope,
  syncedAt?: number,
): DbStatement {
  const columns = [
    'id',
    'create_time',
    'update_time',
    'delete_time',
    'title',
    'remind_time',
    'status',
    'account_id',
    'tenant_id',
    'room_id',
  ];
  const params: unknown[] = [
    todo.id,
    timeValue(todo.createTime),
    timeValue(todo.updateTime),
    timeValue(todo.deleteTime) ?? deletedAt(todo),
    given(todo.content, todo.title ?? null),
    timeValue(todo.remindTime),
    isCompletedTodo(todo) ? 'Done' : 'Progress',
    given(todo.accountId, scope.accountId),
    given(todo.tenantId, scope.tenantId),
    todo.roomId ?? null,
  ];
  if (syncedAt !== undefined) {
    columns.push('synced_at');
    params.push(syncedAt);
  }
  return {
    sql: `INSERT OR REPLACE INTO todos (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    params,
  };
}

export interface MemoSyncOptions {
  fetchPage(request: { pageSize: number; refreshTime: number }): Promise<TodoPage>;
  forceFullSync?: boolean;
  /** Writes the eleventh column (the refresh job); the full synchronisation leaves it out. */
  withSyncedAt?: boolean;
  now?: () => number;
  /** Pages while the answer has a next page and advances its refreshTime, at most this many. */
  maxPages?: number;
  /** ... and for at most this long (ms) in all. */
  maxDurationMs?: number;
}

export interface MemoSyncOutcome {
  total: number;
  refreshTime: number;
}

/** The ids a cursor-0 run replaces: the scope's memos, or every memo when the scope is unknown. */
async function replacedMemoIds(db: DbClient, scope: AccountScope): Promise<string[]> {
  const rows =
    scope.accountId && scope.tenantId
      ? await db.query('SELECT id FROM todos WHERE tenant_id = ? AND account_id = ?', [
          scope.tenantId,
          scope.accountId,
        ])
      : await db.query('SELECT id FROM todos');
  return rows.flatMap((row) => (typeof row.id === 'string' ? [row.id] : []));
}

/**
 * The clear of a cursor-0 run: the memos stored when it began that the server no longer lists
 * (memos written while it waited for the server are newer than its answer and stay); with the
 * scope unknown also the cursors of the scoped runs, which no longer describe what is stored.
 */
function clearStatements(
  scope: AccountScope,
  replaced: readonly string[],
  listed: readonly ServerTodo[],
): DbStatement[] {
  const kept = new Set(listed.map((todo) => todo.id));
  const statements: DbStatement[] = replaced
    .filter((id) => !kept.has(id))
    .map((id) => ({ sql: 'DELETE FROM todos WHERE id = ?', params: [id] }));
  if (!(scope.accountId && scope.tenantId)) {
    statements.push({
      sql: 'DELETE FROM user_config WHERE key LIKE ?',
      params: [`${TODO_CURSOR_KEY}:%`],
    });
  }
  return statements;
}

export async function syncMemos(db: DbClient, options: MemoSyncOptions): Promise<MemoSyncOutcome> {
  const now = options.now ?? Date.now;
  const scope = await readAccountScope(db);
  const key = scopedCursorKey(TODO_CURSOR_KEY, scope);
  const stored = options.forceFullSync ? 0 : await readCursor(db, key);
  const maxPages = options.maxPages ?? MEMO_MAX_PAGES;
  const deadline = now() + (options.maxDurationMs ?? MEMO_MAX_DURATION_MS);
  const replaced = stored === 0 ? await replacedMemoIds(db, scope) : [];
  const todos: ServerTodo[] = [];
  let cursor = stored;
  for (let page = 0; page < maxPages; page += 1) {
    const answer = await options.fetchPage({ pageSize: TODO_PAGE_SIZE, refreshTime: cursor });
    todos.push(...(answer.items ?? []).filter((todo) => todo.id));
    const next =
      typeof answer.refreshTime === 'number' && answer.refreshTime > cursor
        ? answer.refreshTime
        : cursor;
    const advanced = next > cursor;
    cursor = next;
    if (!answer.hasNextPage || !advanced || now() >= deadline) break;
  }
  const t = now();
  const statements: DbStatement[] = stored === 0 ? clearStatements(scope, replaced, todos) : [];
  for (const todo of todos)
    statements.push(memoRowStatement(todo, scope, options.withSyncedAt ? t : undefined));
  statements.push(cursorStatement(key, cursor, t));
  await db.executeBatch(statements);
  return { total: todos.length, refreshTime: cursor };
}
