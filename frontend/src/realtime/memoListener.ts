// Memo notices: an added, updated or completed memo is read again from the server (the notice's
// own record when that read fails) and stored; a deleted one is removed.
import type { DbClient } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { memoRowStatement } from '@/sync/memoStatements';
import { readAccountScope } from '@/sync/valueRules';
import type { ServerTodo } from '@/todos/todoServer';
import { NOTICE_NAME, type SocketEnvelope } from './socketEnvelope';

const log = createLogger('Todo');
const STORED_EVENTS = new Set(['Add', 'Update', 'Complete']);

export interface MemoListenerDeps {
  db(): Promise<DbClient>;
  getTodo(id: string): Promise<ServerTodo>;
  now?: () => number;
}

function noticeRecord(envelope: SocketEnvelope): ServerTodo | null {
  const content = envelope.content;
  if (!content || typeof content !== 'object' || Array.isArray(content)) return null;
  const record = content as ServerTodo & { todoId?: unknown };
  const id =
    typeof record.id === 'string' && record.id
      ? record.id
      : typeof record.todoId === 'string'
        ? record.todoId
        : '';
  return id ? { ...record, id } : null;
}

export function createMemoListener(deps: MemoListenerDeps) {
  const now = deps.now ?? Date.now;
  return async (envelope: SocketEnvelope): Promise<void> => {
    if (envelope.name !== NOTICE_NAME || envelope.code !== 'ToDo') return;
    const notice = noticeRecord(envelope);
    if (!notice?.id) return;
    const db = await deps.db();
    if (envelope.event === 'Delete') {
      await db.execute('DELETE FROM todos WHERE id = ?', [notice.id]);
      return;
    }
    if (!STORED_EVENTS.has(envelope.event)) return;
    let todo: ServerTodo = notice;
    try {
      todo = { ...(await deps.getTodo(notice.id)), id: notice.id };
    } catch (error) {
      log.warn('memo read failed, storing the notice record', { id: notice.id }, error);
    }
    const scope = await readAccountScope(db);
    const statement = memoRowStatement(todo, scope, now());
    await db.execute(statement.sql, statement.params);
  };
}
