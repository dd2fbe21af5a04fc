// The memo facade (`todos` namespace of the data client): local reads of the account's memos in
// the current tenant; in real data mode every write goes to the server first, otherwise memos
// live only locally.
import { useAuthStore } from '@/auth/authStore';
import { callOperation, callOperationEnvelope } from '@/api/operationCall';
import type { DbClient, DbRow } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import { operationCatalogue } from '@/graphql/catalogue';
import { useTenantStore } from '@/tenant/tenantStore';
import { getTodo, type ServerTodo } from './todoServer';
import { todoSearchStatement } from './todoSearch';

export type TodoStatus = 'pending' | 'completed';

export interface TodoRecord {
  id: string;
  content: string;
  createdAt: number;
  updatedAt: number;
  deleteTime?: number;
  reminderTime?: number;
  status: TodoStatus;
  accountId?: string;
  tenantId?: string;
  relatedChatRoomId?: string;
  relatedMessageId?: string;
  relatedClientId?: string;
  relatedTaskId?: string;
}

export interface CreateTodoInput {
  content: string;
  reminderTime?: number;
  relatedChatRoomId?: string;
  relatedMessageId?: string;
  relatedClientId?: string;
  relatedTaskId?: string;
}

export type TodoPatch = Partial<
  Pick<TodoRecord, 'content' | 'reminderTime' | 'status' | 'relatedChatRoomId'>
>;

export const MISSING_SCOPE = '缺少當前 todo 租戶上下文';
export const TODO_NOT_FOUND = '未找到待办';

/** The server still holds the memo as done after it was asked to reopen it. */
export class TodoReopenRefused extends Error {
  constructor(readonly todo: TodoRecord) {
    super('memo stays completed on the server');
  }
}

export interface TodoScope {
  accountId: string;
  tenantId: string;
}

const trimmed = (value: unknown) =>
  typeof value === 'string' && value.trim() ? value.trim() : null;

/** The signed-in account and the current tenant, both trimmed; null without either. */
export function currentTodoScope(): TodoScope | null {
  const auth = useAuthStore.getState();
  const accountId = trimmed(auth.authContext?.account?.id) ?? trimmed(auth.user?.id);
  const tenantId =
    trimmed(useTenantStore.getState().context?.currentTenantId) ??
    trimmed(auth.tenantContext?.currentTenantId);
  return accountId && tenantId ? { accountId, tenantId } : null;
}

const storedStatus = (status: TodoStatus | undefined) =>
  status === 'completed' ? 'Done' : 'Progress';

export function todoFromRow(row: DbRow): TodoRecord {
  return {
    id: readText(row.id) ?? '',
    content: readText(row.title) ?? '',
    createdAt: readNumber(row.create_time) ?? 0,
    updatedAt: readNumber(row.update_time) ?? readNumber(row.create_time) ?? 0,
    deleteTime: readNumber(row.delete_time),
    reminderTime: readNumber(row.remind_time) ?? undefined,
    status: row.status === 'Done' ? 'completed' : 'pending',
    accountId: readText(row.account_id),
    tenantId: readText(row.tenant_id),
    relatedChatRoomId: readText(row.room_id) || undefined,
  };
}

export function todoFromServer(
  item: ServerTodo & { messageId?: string | null },
  now: number,
): TodoRecord {
  return {
    id: item.id ?? '',
    content: item.title ?? item.content ?? '',
    createdAt: item.createTime ?? now,
    updatedAt: item.updateTime ?? now,
    reminderTime: item.remindTime ?? undefined,
    status: item.status === 'Done' ? 'completed' : 'pending',
    relatedChatRoomId: item.roomId ?? undefined,
    relatedMessageId: item.messageId ?? undefined,
  };
}

export interface TodoRepositoryDeps {
  db(): Promise<DbClient>;
  scope(): TodoScope | null;
  real(): boolean;
  server: TodoServerWrites;
  now?: () => number;
}

export interface TodoServerWrites {
  create(request: {
    title: string;
    remindTime?: number;
    roomId?: string | null;
  }): Promise<ServerTodo>;
  update(request: {
    id: string;
    title?: string;
    remindTime?: number | null;
    roomId?: string | null;
  }): Promise<void>;
  complete(id: string): Promise<void>;
  remove(id: string, roomId: string | null): Promise<void>;
  get(id: string): Promise<ServerTodo>;
}

async function confirmedWrite(
  entry: (typeof operationCatalogue.memos)[keyof typeof operationCatalogue.memos],
  variables: Record<string, unknown>,
  fallback: string,
): Promise<void> {
  const envelope = await callOperationEnvelope<unknown>(entry, variables, {
    fallbackText: fallback,
  });
  if (envelope.success !== true || envelope.data !== true) {
    throw new Error(
      typeof envelope.msg === 'string' && envelope.msg.trim() ? envelope.msg : fallback,
    );
  }
}

export const todoServerWrites: TodoServerWrites = {
  create: (request) =>
    callOperation<ServerTodo>(
      operationCatalogue.memos.createTodo,
      { request },
      { fallbackText: '建立 Todo 失敗' },
    ),
  update: (request) =>
    confirmedWrite(operationCatalogue.memos.updateTodo, { request }, '更新 Todo 失敗'),
  complete: (id) => confirmedWrite(operationCatalogue.memos.completeTodo, { id }, '完成 Todo 失敗'),
  remove: (id, roomId) =>
    confirmedWrite(operationCatalogue.memos.deleteTodo, { id, roomId }, '刪除 Todo 失敗'),
  get: getTodo,
};

export class TodoRepository {
  private readonly now: () => number;

  constructor(private readonly deps: TodoRepositoryDeps) {
    this.now = deps.now ?? Date.now;
  }

  private requireScope(): TodoScope {
    const scope = this.deps.scope();
    if (!scope) throw new Error(MISSING_SCOPE);
    return scope;
  }

  async listTodos(): Promise<TodoRecord[]> {
    const scope = this.deps.scope();
    if (!scope) return [];
    const db = await this.deps.db();
    const rows = await db.query(
      'SELECT * FROM todos WHERE tenant_id = ? AND account_id = ? AND delete_time IS NULL ORDER BY create_time DESC',
      [scope.tenantId, scope.accountId],
    );
    return rows.map(todoFromRow);
  }

  async searchTodos(text: string, options: { limit?: number } = {}): Promise<TodoRecord[]> {
    const keyword = text.trim();
    const scope = this.deps.scope();
    if (!keyword || !scope) return [];
    const db = await this.deps.db();
    const { sql, params } = todoSearchStatement(keyword, scope, options.limit);
    return (await db.query(sql, params)).map(todoFromRow);
  }

  async getTodoById(id: string): Promise<TodoRecord | null> {
    const scope = this.deps.scope();
    if (!scope) return null;
    const db = await this.deps.db();
    const row = await db.queryOne(
      'SELECT * FROM todos WHERE id = ? AND tenant_id = ? AND account_id = ? AND delete_time IS NULL',
      [id, scope.tenantId, scope.accountId],
    );
    return row ? todoFromRow(row) : null;
  }

  async upsertTodo(record: TodoRecord): Promise<TodoRecord> {
    const scope = this.requireScope();
    const db = await this.deps.db();
    await db.execute(
      'INSERT OR REPLACE INTO todos (id, create_time, update_time, delete_time, title, remind_time, status, account_id, tenant_id, room_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      [
        record.id,
        record.createdAt,
        record.updatedAt,
        record.deleteTime ?? null,
        record.content,
        record.reminderTime ?? null,
        storedStatus(record.status),
        scope.accountId,
        scope.tenantId,
        record.relatedChatRoomId ?? null,
      ],
    );
    return { ...record, accountId: scope.accountId, tenantId: scope.tenantId };
  }

  async createTodo(input: CreateTodoInput): Promise<TodoRecord> {
    const scope = this.requireScope();
    if (!input.content.trim()) throw new Error('建立 Todo 失敗');
    const now = this.now();
    const base: TodoRecord = {
      id: `todo-${now}`,
      content: input.content,
      createdAt: now,
      updatedAt: now,
      reminderTime: input.reminderTime,
      status: 'pending',
      accountId: scope.accountId,
      tenantId: scope.tenantId,
      relatedChatRoomId: input.relatedChatRoomId,
      relatedMessageId: input.relatedMessageId,
      relatedClientId: input.relatedClientId,
      relatedTaskId: input.relatedTaskId,
    };
    if (!this.deps.real()) return this.upsertTodo(base);
    const answer = await this.deps.server.create({
      title: input.content,
      ...(input.reminderTime !== undefined ? { remindTime: input.reminderTime } : {}),
      roomId: input.relatedChatRoomId ?? null,
    });
    if (!answer?.id) throw new Error('建立 Todo 失敗');
    const server = todoFromServer(answer, now);
    return this.upsertTodo({
      ...base,
      ...server,
      content: server.content.trim() ? server.content : input.content,
      relatedChatRoomId: server.relatedChatRoomId ?? input.relatedChatRoomId,
      relatedMessageId: server.relatedMessageId ?? input.relatedMessageId,
      relatedClientId: input.relatedClientId,
      relatedTaskId: input.relatedTaskId,
    });
  }

  private async requireTodo(id: string): Promise<TodoRecord> {
    const found = await this.getTodoById(id);
    if (!found) throw new Error(TODO_NOT_FOUND);
    return found;
  }

  /**
   * Reopening goes through UpdateTodo, which carries no status: the memo is read back, and a
   * server still at "Done" leaves it completed (TodoReopenRefused).
   */
  async updateTodo(id: string, patch: TodoPatch): Promise<TodoRecord> {
    this.requireScope();
    const current = await this.requireTodo(id);
    const now = this.now();
    let merged: TodoRecord = { ...current, ...patch, updatedAt: now };
    if (this.deps.real()) {
      await this.deps.server.update({
        id,
        title: merged.content,
        remindTime: merged.reminderTime ?? null,
        roomId: merged.relatedChatRoomId ?? null,
      });
      if (patch.status === 'pending' && current.status === 'completed') {
        const answer = todoFromServer(await this.deps.server.get(id), now);
        if (answer.status === 'completed') {
          const kept = await this.upsertTodo({ ...merged, status: 'completed' });
          throw new TodoReopenRefused(kept);
        }
        merged = { ...merged, status: 'pending' };
      }
    }
    return this.upsertTodo(merged);
  }

  async completeTodo(id: string): Promise<TodoRecord> {
    this.requireScope();
    const current = await this.requireTodo(id);
    if (this.deps.real()) await this.deps.server.complete(id);
    return this.upsertTodo({ ...current, status: 'completed', updatedAt: this.now() });
  }

  async deleteTodo(id: string): Promise<void> {
    const scope = this.requireScope();
    const current = await this.requireTodo(id);
    if (this.deps.real()) await this.deps.server.remove(id, current.relatedChatRoomId ?? null);
    const db = await this.deps.db();
    const now = this.now();
    await db.execute(
      'UPDATE todos SET delete_time = ?, update_time = ? WHERE id = ? AND tenant_id = ? AND account_id = ? AND delete_time IS NULL',
      [now, now, id, scope.tenantId, scope.accountId],
    );
  }
}
