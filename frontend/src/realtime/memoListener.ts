// Memo notices: an added, updated or completed memo is read again from the server (a record
// built from the notice and the stored memo when that read fails) and stored; a deleted one gets
// its delete time. A record built from a notice keeps the stored delete time, so a late "Update"
// never revives a deleted memo. Every change announces the data refresh.
import type { DbClient } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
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
  announce?: () => void;
}

type NoticeRecord = ServerTodo & { messageId?: string | null };

function objectOf(value: unknown): Record<string, unknown> | null {
  return value && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/** The notice's record: content.data, else content.todo, else content.toDo, else the content. */
function noticeRecord(envelope: SocketEnvelope): NoticeRecord | null {
  const content = objectOf(envelope.content);
  if (!content) return null;
  const record = (objectOf(content.data) ??
    objectOf(content.todo) ??
    objectOf(content.toDo) ??
    content) as NoticeRecord & { todoId?: unknown };
  const id =
    typeof record.id === 'string' && record.id.trim()
      ? record.id
      : typeof record.todoId === 'string' && record.todoId.trim()
        ? record.todoId
        : '';
  return id ? { ...record, id } : null;
}

const given = <T>(value: T | null | undefined): value is T => value !== undefined && value !== null;

/** The record a notice stands for when the server cannot answer, over the stored memo. */
function recordFromNotice(
  event: string,
  notice: NoticeRecord,
  stored: Record<string, unknown> | null,
  now: number,
): ServerTodo {
  const title = given(notice.title) ? notice.title : (readText(stored?.title) ?? null);
  const done = event === 'Complete' || notice.status === 'Done';
  return {
    id: notice.id,
    title,
    content: title,
    createTime: notice.createTime ?? readNumber(stored?.create_time) ?? now,
    updateTime: notice.updateTime ?? now,
    remindTime: given(notice.remindTime)
      ? notice.remindTime
      : (readNumber(stored?.remind_time) ?? null),
    status: done ? 'Done' : 'Progress',
    roomId: notice.roomId ?? readText(stored?.room_id) ?? null,
    deleteTime: readNumber(stored?.delete_time) ?? null,
  };
}

export function createMemoListener(deps: MemoListenerDeps) {
  const now = deps.now ?? Date.now;
  const announce = deps.announce ?? sendDataSyncComplete;
  return async (envelope: SocketEnvelope): Promise<void> => {
    if (envelope.name !== NOTICE_NAME || envelope.code !== 'ToDo') return;
    const notice = noticeRecord(envelope);
    if (!notice?.id) return;
    const db = await deps.db();
    if (envelope.event === 'Delete') {
      const t = now();
      await db.execute(
        'UPDATE todos SET delete_time = COALESCE(delete_time, ?), update_time = ? WHERE id = ?',
        [t, t, notice.id],
      );
      announce();
      return;
    }
    if (!STORED_EVENTS.has(envelope.event)) return;
    const stored = await db.queryOne('SELECT * FROM todos WHERE id = ?', [notice.id]);
    let todo: ServerTodo;
    try {
      todo = { ...(await deps.getTodo(notice.id)), id: notice.id };
    } catch (error) {
      log.warn('memo read failed, storing the notice record', { id: notice.id }, error);
      todo = recordFromNotice(envelope.event, notice, stored, now());
    }
    const scope = await readAccountScope(db);
    const statement = memoRowStatement(todo, scope, now());
    await db.execute(statement.sql, statement.params);
    announce();
  };
}
