// Memo notices: an added, updated or completed memo is read again from the server (a record
// built from the notice and the stored memo when that read fails) and stored; a deleted one gets
// its delete time. A record built from a notice keeps the stored delete time, so a late "Update"
// never revives a deleted memo. Every change announces the data refresh.
import { getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { createLogger } from '@/lib/logger';
import { pagePushes } from '@/realtime/pagePushes';
import type { TodoContent } from '@/realtime/pushCatalogue';
import type { PushSubscriptions, Unsubscribe } from '@/realtime/pushDispatcher';
import { memoRowStatement } from '@/sync/memoStatements';
import { readAccountScope } from '@/sync/valueRules';
import { getTodo, type ServerTodo } from './todoServer';

const log = createLogger('Todo');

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
function noticeRecord(content: TodoContent): NoticeRecord | null {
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
  completed: boolean,
  notice: NoticeRecord,
  stored: Record<string, unknown> | null,
  now: number,
): ServerTodo {
  const title = given(notice.title) ? notice.title : (readText(stored?.title) ?? null);
  const done = completed || notice.status === 'Done';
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

/** Subscribes the memo notices; answers the unsubscribing. */
export function subscribeMemoPushes(
  pushes: PushSubscriptions,
  deps: MemoListenerDeps,
): Unsubscribe {
  const now = deps.now ?? Date.now;
  const announce = deps.announce ?? sendDataSyncComplete;

  async function remove(content: TodoContent): Promise<void> {
    const notice = noticeRecord(content);
    if (!notice?.id) return;
    const db = await deps.db();
    const t = now();
    await db.execute(
      'UPDATE todos SET delete_time = COALESCE(delete_time, ?), update_time = ? WHERE id = ?',
      [t, t, notice.id],
    );
    announce();
  }

  async function store(content: TodoContent, completed: boolean): Promise<void> {
    const notice = noticeRecord(content);
    if (!notice?.id) return;
    const db = await deps.db();
    const stored = await db.queryOne('SELECT * FROM todos WHERE id = ?', [notice.id]);
    let todo: ServerTodo;
    try {
      todo = { ...(await deps.getTodo(notice.id)), id: notice.id };
    } catch (error) {
      log.warn('memo read failed, storing the notice record', { id: notice.id }, error);
      todo = recordFromNotice(completed, notice, stored, now());
    }
    const scope = await readAccountScope(db);
    const statement = memoRowStatement(todo, scope, now());
    await db.execute(statement.sql, statement.params);
    announce();
  }

  const stops = [
    pushes.on(['todoAdd', 'todoUpdate'], (push) => store(push.content, false)),
    pushes.on('todoComplete', (push) => store(push.content, true)),
    pushes.on('todoDelete', (push) => remove(push.content)),
  ];
  return () => stops.forEach((stop) => stop());
}

let installed = false;

/** The page's memo notices, stored in the account database. */
export function installMemoPushes(): void {
  if (installed) return;
  installed = true;
  subscribeMemoPushes(pagePushes, { db: () => getDbClient(), getTodo });
}
