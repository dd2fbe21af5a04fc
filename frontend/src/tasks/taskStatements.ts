// The local statements of the task facade: the reads through the task row query (taskQueries.ts),
// members, messages and the writes.
import type { DbClient, DbRow, DbStatement } from '@/db/dbTypes';
import { readFlag, readNumber, readText } from '@/db/rowReaders';
import {
  placeholders,
  SAME_TENANT,
  shownTasks,
  TASK_ROW_QUERY,
  taskSearchStatement,
} from './taskQueries';
import { taskStatusOf, type TaskMember, type TaskRecord, type TaskRole } from './taskTypes';

export const FIRST_TASK_NUMBER_BASE = 1000;

export function taskFromRow(row: DbRow): TaskRecord {
  const id = readText(row.id) ?? '';
  const completedAt = readNumber(row.completed_at);
  return {
    id,
    taskNumber: readNumber(row.task_number) ?? 0,
    taskName: readText(row.task_name) ?? '',
    description: readText(row.description) ?? '',
    status: taskStatusOf(row.status),
    dueDate: readNumber(row.due_date),
    businessId: readText(row.business_id) || id,
    customerId: readText(row.customer_id),
    customerRoomId: readText(row.customer_room_id),
    relatedChatRoomId: readText(row.related_chat_room_id),
    taskRoomId: readText(row.task_room_id) || `task-room-${id}`,
    isPinned: readFlag(row.is_pinned),
    isUrgent: readFlag(row.is_urgent),
    createdAt: readNumber(row.created_at) ?? 0,
    lastUpdateTime: readNumber(row.last_update_time) ?? 0,
    completedAt,
    lastMessage: readText(row.last_message),
    lastMessageRaw: readText(row.last_message_raw),
    unreadCount: readNumber(row.unread_count) ?? 0,
    customerName: readText(row.resolved_customer_name) ?? readText(row.customer_name),
    customerAvatar: readText(row.resolved_customer_avatar) ?? readText(row.customer_avatar),
    ownerId: readText(row.owner_id),
    ownerName: readText(row.owner_name),
    ownerAvatar: readText(row.owner_avatar),
    messages: [],
    members: [],
  };
}

export function memberFromRow(row: DbRow): TaskMember {
  return {
    id: readText(row.member_id) ?? '',
    name: readText(row.member_name) ?? '',
    avatar: readText(row.member_avatar) || undefined,
    status: row.member_status === 'Delete' ? 'Delete' : undefined,
    role: row.role === 'owner' ? 'owner' : 'member',
  };
}

/**
 * The members of the tasks (of those named in `membersOf` only, when given; the others keep none)
 * and the latest message previews, read in two statements.
 */
async function withMembersAndMessages(
  db: DbClient,
  tasks: TaskRecord[],
  membersOf?: ReadonlySet<string>,
): Promise<TaskRecord[]> {
  if (tasks.length === 0) return tasks;
  const ids = tasks.map((task) => task.id).filter((id) => !membersOf || membersOf.has(id));
  const members = ids.length
    ? await db.query(
        `SELECT * FROM task_members WHERE task_id IN (${placeholders(ids.length)})`,
        ids,
      )
    : [];
  // the newest stored message stands in for a preview only where a task has none
  const unpreviewed = tasks.filter((task) => !task.lastMessage).map((task) => task.id);
  const latest = unpreviewed.length
    ? await db.query(
        `SELECT task_id, content, MAX(created_at) AS created_at FROM task_messages WHERE task_id IN (${placeholders(unpreviewed.length)}) GROUP BY task_id`,
        unpreviewed,
      )
    : [];
  const byTask = new Map<string, TaskMember[]>();
  for (const row of members) {
    const taskId = readText(row.task_id) ?? '';
    const list = byTask.get(taskId);
    if (list) list.push(memberFromRow(row));
    else byTask.set(taskId, [memberFromRow(row)]);
  }
  const latestByTask = new Map<string, string>();
  for (const row of latest) {
    const taskId = readText(row.task_id) ?? '';
    latestByTask.set(taskId, readText(row.content) ?? '');
  }
  return tasks.map((task) => ({
    ...task,
    members: byTask.get(task.id) ?? [],
    lastMessage: task.lastMessage || latestByTask.get(task.id) || task.lastMessage,
  }));
}

export interface TaskListOptions {
  /** Live members, one of whom each listed task has; every task when empty. */
  memberIds?: readonly string[];
  /** The tasks whose members are read; every task's when absent. */
  membersOf?: readonly string[];
}

export class TaskStatements {
  constructor(
    private readonly db: () => Promise<DbClient>,
    private readonly tenant: () => string | null,
  ) {}

  private scope(): string {
    return this.tenant() ?? '';
  }

  /** The tasks, pinned first, then the newest update. */
  async listTasks(options: TaskListOptions = {}): Promise<TaskRecord[]> {
    const db = await this.db();
    const shown = shownTasks(this.tenant(), options.memberIds ?? []);
    const rows = await db.query(
      `${TASK_ROW_QUERY} WHERE ${shown.where} ORDER BY is_pinned DESC, last_update_time DESC`,
      shown.params,
    );
    return withMembersAndMessages(
      db,
      rows.map(taskFromRow),
      options.membersOf ? new Set(options.membersOf) : undefined,
    );
  }

  async searchTasks(text: string, memberIds: readonly string[] = []): Promise<TaskRecord[]> {
    const keyword = text.trim();
    if (!keyword) return [];
    const db = await this.db();
    const { sql, params } = taskSearchStatement(keyword, this.tenant(), memberIds);
    return withMembersAndMessages(db, (await db.query(sql, params)).map(taskFromRow));
  }

  async getTask(id: string): Promise<TaskRecord | null> {
    const db = await this.db();
    const row = await db.queryOne(
      `${TASK_ROW_QUERY} WHERE tasks.id = ? AND tasks.is_deleted = 0 AND ${SAME_TENANT}`,
      [id, this.scope()],
    );
    if (!row) return null;
    const [task] = await withMembersAndMessages(db, [taskFromRow(row)]);
    return task ?? null;
  }

  async nextTaskNumber(): Promise<number> {
    const db = await this.db();
    const row = await db.queryOne(
      `SELECT COALESCE(MAX(task_number), ${FIRST_TASK_NUMBER_BASE}) as max_num FROM tasks`,
    );
    return Math.max(readNumber(row?.max_num) ?? FIRST_TASK_NUMBER_BASE, FIRST_TASK_NUMBER_BASE) + 1;
  }

  /** The unread of every shown task that is not archived. */
  async unreadTotal(): Promise<number> {
    const db = await this.db();
    const row = await db.queryOne(
      `SELECT COALESCE(SUM(unread_count), 0) AS unread_count FROM tasks WHERE is_deleted = 0 AND status != 'Delete' AND ${SAME_TENANT}`,
      [this.scope()],
    );
    return readNumber(row?.unread_count) ?? 0;
  }

  /** The live task whose id or task room is `roomId`; archived ones only when asked. */
  async findByRoom(
    roomId: string,
    options: { archived?: boolean } = {},
  ): Promise<{ id: string; unreadCount: number } | null> {
    const db = await this.db();
    const row = await db.queryOne(
      `SELECT id, unread_count FROM tasks WHERE (task_room_id = ? OR id = ?) AND is_deleted = 0${options.archived ? '' : " AND status != 'Delete'"}`,
      [roomId, roomId],
    );
    return row
      ? { id: readText(row.id) ?? '', unreadCount: readNumber(row.unread_count) ?? 0 }
      : null;
  }

  async businessIdOf(id: string): Promise<string | null> {
    const db = await this.db();
    const row = await db.queryOne('SELECT business_id FROM tasks WHERE id = ? AND is_deleted = 0', [
      id,
    ]);
    return readText(row?.business_id) || null;
  }

  async ownerInformation(
    id: string,
  ): Promise<{ id: string; accountId?: string; name?: string; avatar?: string } | null> {
    const db = await this.db();
    const row = await db.queryOne(
      'SELECT id, account_id, name, avatar_id FROM tenant_employees WHERE is_deleted = 0 AND (id = ? OR account_id = ?) LIMIT 1',
      [id, id],
    );
    if (!row) return null;
    return {
      id: readText(row.id) ?? id,
      accountId: readText(row.account_id),
      name: readText(row.name) || undefined,
      avatar: readText(row.avatar_id) || undefined,
    };
  }

  async listMessages(
    taskId: string,
    page: number,
    pageSize: number,
  ): Promise<{ rows: DbRow[]; total: number; hasMore: boolean }> {
    const db = await this.db();
    const offset = (page - 1) * pageSize;
    const rows = await db.query(
      'SELECT * FROM task_messages WHERE task_id = ? ORDER BY created_at ASC LIMIT ? OFFSET ?',
      [taskId, pageSize, offset],
    );
    const count = await db.queryOne(
      'SELECT COUNT(*) as total FROM task_messages WHERE task_id = ?',
      [taskId],
    );
    const total = readNumber(count?.total) ?? 0;
    return { rows, total, hasMore: offset + rows.length < total };
  }

  async run(statements: readonly DbStatement[]): Promise<void> {
    if (statements.length === 0) return;
    const db = await this.db();
    await db.executeBatch(statements);
  }
}

export interface TaskRowInput extends Omit<TaskRecord, 'messages' | 'members' | 'businessId'> {
  businessId?: string;
}

/** The 25 columns of one task row. */
export function taskRecordStatement(task: TaskRowInput, now: number, replace = false): DbStatement {
  const columns: Array<[string, unknown]> = [
    ['id', task.id],
    ['task_number', task.taskNumber],
    ['task_name', task.taskName],
    ['description', task.description ?? null],
    ['status', task.status],
    ['due_date', task.dueDate ?? null],
    ['business_id', task.businessId || task.id],
    ['customer_id', task.customerId ?? null],
    ['customer_room_id', task.customerRoomId ?? null],
    ['related_chat_room_id', task.relatedChatRoomId || task.customerRoomId || null],
    ['task_room_id', task.taskRoomId || `task-room-${task.id}`],
    ['is_pinned', task.isPinned ? 1 : 0],
    ['is_urgent', task.isUrgent ? 1 : 0],
    ['created_at', task.createdAt],
    ['last_update_time', task.lastUpdateTime],
    ['completed_at', task.completedAt ?? null],
    ['last_message', task.lastMessage ?? null],
    ['last_message_raw', task.lastMessageRaw ?? null],
    ['unread_count', task.unreadCount],
    ['customer_name', task.customerName ?? null],
    ['customer_avatar', task.customerAvatar ?? null],
    ['owner_id', task.ownerId ?? null],
    ['owner_name', task.ownerName ?? null],
    ['owner_avatar', task.ownerAvatar ?? null],
    ['updated_at', now],
  ];
  return {
    sql: `${replace ? 'INSERT OR REPLACE' : 'INSERT'} INTO tasks (${columns.map(([c]) => c).join(', ')}) VALUES (${placeholders(columns.length)})`,
    params: columns.map(([, v]) => v),
  };
}

export function defaultMemberStatement(taskId: string, member: TaskMember): DbStatement {
  return {
    sql: 'INSERT INTO task_members (task_id, member_id, member_name, member_avatar, role) VALUES (?, ?, ?, ?, ?)',
    params: [taskId, member.id, member.name, member.avatar ?? null, member.role],
  };
}

export function memberStatement(
  taskId: string,
  member: TaskMember,
  status: string | null = member.status ?? null,
): DbStatement {
  return {
    sql: 'INSERT OR REPLACE INTO task_members (task_id, member_id, member_name, member_avatar, member_status, role) VALUES (?, ?, ?, ?, ?, ?)',
    params: [taskId, member.id, member.name, member.avatar ?? null, status, member.role],
  };
}

export function touchStatement(taskId: string, now: number): DbStatement {
  return {
    sql: 'UPDATE tasks SET last_update_time = ?, updated_at = ? WHERE id = ?',
    params: [now, now, taskId],
  };
}

export interface TaskPatch {
  taskName?: string;
  description?: string;
  status?: TaskRecord['status'];
  dueDate?: number | null;
  isPinned?: boolean;
  isUrgent?: boolean;
  customerId?: string;
  customerRoomId?: string;
  customerName?: string;
  customerAvatar?: string;
  completedAt?: number | null;
}

const PATCH_COLUMNS: Array<[keyof TaskPatch, string, (v: unknown) => unknown]> = [
  ['taskName', 'task_name', (v) => v],
  ['description', 'description', (v) => v],
  ['status', 'status', (v) => v],
  ['dueDate', 'due_date', (v) => v ?? null],
  ['isPinned', 'is_pinned', (v) => (v ? 1 : 0)],
  ['isUrgent', 'is_urgent', (v) => (v ? 1 : 0)],
  ['customerId', 'customer_id', (v) => v],
  ['customerRoomId', 'customer_room_id', (v) => v],
  ['customerName', 'customer_name', (v) => v],
  ['customerAvatar', 'customer_avatar', (v) => v],
  ['completedAt', 'completed_at', (v) => v ?? null],
];

export function updateTaskStatement(id: string, patch: TaskPatch, now: number): DbStatement {
  const sets: string[] = [];
  const params: unknown[] = [];
  for (const [key, column, value] of PATCH_COLUMNS) {
    if (!(key in patch) || patch[key] === undefined) continue;
    sets.push(`${column} = ?`);
    params.push(value(patch[key]));
  }
  sets.push('last_update_time = ?', 'updated_at = ?');
  return {
    sql: `UPDATE tasks SET ${sets.join(', ')} WHERE id = ?`,
    params: [...params, now, now, id],
  };
}

export const completeTaskStatement = (id: string, now: number): DbStatement => ({
  sql: 'UPDATE tasks SET status = ?, completed_at = ?, last_update_time = ?, updated_at = ? WHERE id = ?',
  params: ['completed', now, now, now, id],
});

export const togglePinStatement = (id: string, now: number): DbStatement => ({
  sql: 'UPDATE tasks SET is_pinned = 1 - COALESCE(is_pinned, 0), last_update_time = ?, updated_at = ? WHERE id = ?',
  params: [now, now, id],
});

export const archiveTaskStatement = (id: string, now: number): DbStatement => ({
  sql: 'UPDATE tasks SET status = ?, last_update_time = ?, updated_at = ? WHERE id = ?',
  params: ['Delete', now, now, id],
});

export const markReadStatement = (id: string, now: number): DbStatement => ({
  sql: 'UPDATE tasks SET unread_count = 0, updated_at = ? WHERE id = ?',
  params: [now, id],
});

export function previewStatement(
  id: string,
  preview: { text: string; raw: string; time: number; unread: number },
  now: number,
): DbStatement {
  return {
    sql: 'UPDATE tasks SET last_message = ?, last_message_raw = ?, last_update_time = ?, updated_at = ?, unread_count = ? WHERE id = ?',
    params: [preview.text, preview.raw, preview.time, now, preview.unread, id],
  };
}

const ownerRoleStatement = (taskId: string, memberId: string): DbStatement => ({
  sql: "UPDATE task_members SET role = 'owner', member_status = NULL WHERE task_id = ? AND member_id = ?",
  params: [taskId, memberId],
});

/** An owner change another device made: names kept when the notice has none. */
export function ownerTransferStatements(
  taskId: string,
  memberId: string,
  previousOwnerId: string | undefined,
  owner: { name?: string | null; avatar?: string | null },
  now: number,
): DbStatement[] {
  return [
    {
      sql: "UPDATE task_members SET role = 'member' WHERE task_id = ? AND (role = 'owner' OR member_id = ?)",
      params: [taskId, previousOwnerId ?? ''],
    },
    ownerRoleStatement(taskId, memberId),
    {
      sql: 'UPDATE tasks SET owner_id = ?, owner_name = COALESCE(?, owner_name), owner_avatar = COALESCE(?, owner_avatar), last_update_time = ?, updated_at = ? WHERE id = ?',
      params: [memberId, owner.name ?? null, owner.avatar ?? null, now, now, taskId],
    },
  ];
}

/** The user's own transfer: the target's name and avatar become the task's owner fields. */
export function transferOwnerStatements(
  taskId: string,
  memberId: string,
  owner: { name?: string | null; avatar?: string | null },
  now: number,
): DbStatement[] {
  return [
    {
      sql: "UPDATE task_members SET role = 'member' WHERE task_id = ? AND role = 'owner'",
      params: [taskId],
    },
    ownerRoleStatement(taskId, memberId),
    {
      sql: 'UPDATE tasks SET owner_id = ?, owner_name = ?, owner_avatar = ?, last_update_time = ?, updated_at = ? WHERE id = ?',
      params: [memberId, owner.name ?? null, owner.avatar ?? null, now, now, taskId],
    },
  ];
}

export const removeMemberStatement = (taskId: string, memberId: string): DbStatement => ({
  sql: "UPDATE task_members SET member_status = 'Delete' WHERE task_id = ? AND member_id = ? AND role != 'owner'",
  params: [taskId, memberId],
});

/** The server's members as they are; local ones it no longer lists (not the owner) as removed. */
export function serverMemberStatements(
  taskId: string,
  server: readonly TaskMember[],
  local: readonly TaskMember[],
): DbStatement[] {
  const listed = new Set(server.map((member) => member.id));
  return [
    ...server.map((member) => memberStatement(taskId, member)),
    ...local
      .filter((member) => !listed.has(member.id) && member.role !== 'owner')
      .map((member) => memberStatement(taskId, member, 'Delete')),
  ];
}

export interface TaskMessageRow {
  id: string;
  taskId: string;
  content: string;
  type: string;
  attachment?: Record<string, unknown>;
  senderId?: string;
  senderName?: string;
  senderAvatar?: string;
  isSelf: boolean;
  createdAt: number;
}

export function messageStatement(message: TaskMessageRow, replace: boolean): DbStatement {
  return {
    sql: `${replace ? 'INSERT OR REPLACE' : 'INSERT'} INTO task_messages (id, task_id, content, message_type, attachment_json, sender_id, sender_name, sender_avatar, is_self, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    params: [
      message.id,
      message.taskId,
      message.content,
      message.type,
      message.attachment ? JSON.stringify(message.attachment) : null,
      message.senderId ?? null,
      message.senderName ?? null,
      message.senderAvatar ?? null,
      message.isSelf ? 1 : 0,
      message.createdAt,
    ],
  };
}

export function customerFillStatement(
  roomId: string,
  name: string,
  avatar: string | null,
): DbStatement {
  return {
    sql: "UPDATE tasks SET customer_name = COALESCE(NULLIF(customer_name, ''), ?), customer_avatar = COALESCE(NULLIF(customer_avatar, ''), ?) WHERE (customer_room_id = ? OR related_chat_room_id = ?) AND tasks.is_deleted = 0",
    params: [name, avatar, roomId, roomId],
  };
}

export const businessIdStatement = (id: string, businessId: string, now: number): DbStatement => ({
  sql: 'UPDATE tasks SET business_id = ?, updated_at = ? WHERE id = ?',
  params: [businessId, now, id],
});

export function roleOf(value: unknown): TaskRole {
  return value === 'owner' ? 'owner' : 'member';
}
