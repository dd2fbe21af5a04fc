// The task job: BusinessList pages from the stored cursor, owners, members and customer names
// resolved, and everything written in one batch. A cursor-0 run replaces every task stored when
// it began (of every tenant, since the table has none): it records the tenant the rows now belong
// to and drops the other task cursors. Local pins, and tasks written while it runs, survive it.
import type { DbClient, DbRow, DbStatement } from '@/db/dbTypes';
import { readStructuredContent } from '@/chat/messageContent';
import { readFlag, readText } from '@/db/rowReaders';
import { createLogger } from '@/lib/logger';
import { taskFromBusiness, type ServerBusiness } from '@/tasks/businessMapping';
import type { BusinessPage } from '@/tasks/taskServer';
import { TASK_TENANT_KEY } from '@/tasks/taskQueries';
import { memberStatement, taskRecordStatement } from '@/tasks/taskStatements';
import { ASSISTANT_PREFIX, type TaskMember, type TaskRecord } from '@/tasks/taskTypes';
import type { ServerRoomMember } from '@/tenant/memberOperations';
import type { ServerEmployee } from '@/tenant/employeeServer';
import { employeeRowStatement } from './colleagues';
import { cursorStatement, readAccountScope, readCursor, scopedCursorKey } from './valueRules';

const log = createLogger('Tasks');
const syncLog = createLogger('Sync');
const SYSTEM_SENDER = '系統';

export const TASK_CURSOR_KEY = 'sync.cursor.tasks.businessList';
export const TASK_PAGE_SIZE = 500;
export const TASK_MAX_PAGES = 20;
export const TASK_MAX_DURATION_MS = 30_000;

export interface TaskJobServer {
  listPage(request: { pageSize: number; refreshTime?: number }): Promise<BusinessPage>;
  listRoomMembers(roomId: string): Promise<ServerRoomMember[]>;
  employeesByIds(ids: string[]): Promise<ServerEmployee[]>;
}

export interface RefreshRun {
  items: ServerBusiness[];
  refreshTime: number;
}

/**
 * BusinessList from `refreshTime` (the first page of a full list asks without one): at most 20
 * pages and 30 s; a run ends on the last or an empty page, on a refreshTime that is not a finite
 * number, or (when one was given) on one that does not advance.
 */
export async function listTasksWithRefresh(
  server: Pick<TaskJobServer, 'listPage'>,
  options: { refreshTime?: number; pageSize?: number; now?: () => number } = {},
): Promise<RefreshRun> {
  const now = options.now ?? Date.now;
  const deadline = now() + TASK_MAX_DURATION_MS;
  const pageSize = options.pageSize ?? TASK_PAGE_SIZE;
  const items: ServerBusiness[] = [];
  let cursor = options.refreshTime;
  let last = 0;
  for (let page = 0; page < TASK_MAX_PAGES; page += 1) {
    const answer = await server.listPage(
      cursor === undefined ? { pageSize } : { pageSize, refreshTime: cursor },
    );
    const got = (answer.items ?? []).filter((item): item is ServerBusiness => Boolean(item));
    items.push(...got);
    const next = answer.refreshTime;
    if (typeof next !== 'number' || !Number.isFinite(next)) break;
    const advanced = cursor === undefined || next > cursor;
    if (advanced) last = Math.max(last, next);
    if (!answer.hasNextPage || got.length === 0 || !advanced || now() >= deadline) break;
    cursor = next;
  }
  return { items, refreshTime: Math.max(0, last) };
}

function clean(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

const KEPT_TYPES = new Set(['', 'assistant', 'user']);
const KEPT_STATUSES = new Set(['', 'enable', 'enabled', 'active', 'delete', 'deleted']);

export interface OwnerFacts {
  name: string | null;
  avatarId: string | null;
}
export type OwnerLookup = Map<string, OwnerFacts>;

/**
 * The task room's members as stored: people and assistants ("asst-" + id) whose status is live
 * or removed, each once; the owner added when the list lacks it.
 */
export function taskMembersOf(
  task: Pick<TaskRecord, 'ownerId' | 'ownerName' | 'ownerAvatar'>,
  server: readonly ServerRoomMember[],
  owners: OwnerLookup = new Map(),
): TaskMember[] {
  const members: TaskMember[] = [];
  const seen = new Set<string>();
  const ownerId = clean(task.ownerId);
  let ownerFound = false;
  for (const member of server) {
    const rawId = clean(member.memberId);
    const type = clean(member.type).toLowerCase();
    const status = clean(member.status).toLowerCase();
    if (!rawId || !KEPT_TYPES.has(type) || !KEPT_STATUSES.has(status)) continue;
    const id =
      type === 'assistant' && !rawId.startsWith(ASSISTANT_PREFIX)
        ? `${ASSISTANT_PREFIX}${rawId}`
        : rawId;
    if (seen.has(id)) continue;
    seen.add(id);
    const accountId = clean(member.userInfo?.id);
    const own = { name: clean(member.userInfo?.name), avatar: clean(member.userInfo?.avatarId) };
    const mapped = [owners.get(rawId), accountId ? owners.get(accountId) : undefined].find(
      (facts) => facts && (facts.name || facts.avatarId),
    );
    const isOwner = Boolean(ownerId) && (rawId === ownerId || accountId === ownerId);
    if (isOwner) ownerFound = true;
    members.push({
      id,
      name: own.name || own.avatar ? own.name || '-' : (mapped?.name ?? '-'),
      avatar: (own.name || own.avatar ? own.avatar : mapped?.avatarId) || undefined,
      status: status === 'delete' || status === 'deleted' ? 'Delete' : undefined,
      role: isOwner ? 'owner' : 'member',
    });
  }
  if (ownerId && !ownerFound && !seen.has(ownerId)) {
    const facts = owners.get(ownerId);
    members.push({
      id: ownerId,
      name: facts?.name || task.ownerName || '-',
      avatar: facts?.avatarId || task.ownerAvatar || undefined,
      role: 'owner',
    });
  }
  return members;
}

/** A member named by a stored member-removal event but missing from its task's members. */
async function removedMemberMissing(db: DbClient): Promise<boolean> {
  const rows = await db.query('SELECT task_id, content FROM task_messages WHERE content LIKE ?', [
    '%RoomMemberDelete%',
  ]);
  const named = new Map<string, Set<string>>();
  const objectOf = (value: unknown): Record<string, unknown> | null => {
    if (value && typeof value === 'object' && !Array.isArray(value))
      return value as Record<string, unknown>;
    if (typeof value !== 'string' || !value.trim().startsWith('{')) return null;
    try {
      const parsed = JSON.parse(value) as unknown;
      return parsed && typeof parsed === 'object' && !Array.isArray(parsed)
        ? (parsed as Record<string, unknown>)
        : null;
    } catch {
      return null;
    }
  };
  for (const row of rows) {
    let event = objectOf(row.content);
    if (event?.type === 'Event' && event.content !== undefined) event = objectOf(event.content);
    if (event?.event !== 'RoomMemberDelete' && event?.eventName !== 'RoomMemberDelete') continue;
    const content = objectOf(event.content) ?? event;
    const ids = Array.isArray(content.memberIds)
      ? content.memberIds.map(clean).filter(Boolean)
      : [];
    const taskId = readText(row.task_id) ?? '';
    if (ids.length > 0) named.set(taskId, new Set([...(named.get(taskId) ?? []), ...ids]));
  }
  if (named.size === 0) return false;
  const taskIds = [...named.keys()];
  const memberRows = await db.query(
    `SELECT task_id, member_id FROM task_members WHERE task_id IN (${taskIds.map(() => '?').join(', ')})`,
    taskIds,
  );
  const stored = new Set(
    memberRows.map((row) => `${readText(row.task_id)}\u0000${readText(row.member_id)}`),
  );
  return taskIds.some((taskId) =>
    [...(named.get(taskId) ?? [])].some(
      (id) =>
        !stored.has(`${taskId}\u0000${id}`) &&
        !stored.has(`${taskId}\u0000${ASSISTANT_PREFIX}${id}`),
    ),
  );
}

/** The ids of every stored task, of every tenant. */
async function storedTaskIds(db: DbClient): Promise<string[]> {
  return (await db.query('SELECT id FROM tasks')).flatMap((row) => readText(row.id) ?? []);
}

/** The cursor a run starts from: the stored one unless nothing usable is stored. */
async function startingCursor(db: DbClient, key: string, tenantId: string | null): Promise<number> {
  const stored = await readCursor(db, key);
  if (stored <= 0) return 0;
  try {
    const row = await db.queryOne('SELECT COUNT(1) AS count FROM tasks WHERE is_deleted = 0');
    const count = Number(row?.count);
    if (Number.isFinite(count) && count === 0) return 0;
    const recorded = await db.queryOne('SELECT value FROM user_config WHERE key = ?', [
      TASK_TENANT_KEY,
    ]);
    if (typeof recorded?.value === 'string' && recorded.value !== (tenantId ?? '')) return 0;
    if (await removedMemberMissing(db)) return 0;
  } catch (error) {
    log.warn('task cursor checks failed, keeping the cursor', error);
  }
  return stored;
}

/** Names and avatars of customer rooms: chat rooms, then contacts, then clients. */
async function roomNameMap(db: DbClient): Promise<Map<string, { name?: string; avatar?: string }>> {
  const map = new Map<string, { name?: string; avatar?: string }>();
  const put = (key: unknown, name: unknown, avatar: unknown) => {
    const id = readText(key);
    const facts = { name: readText(name) || undefined, avatar: readText(avatar) || undefined };
    if (id && (facts.name || facts.avatar)) map.set(id, facts);
  };
  const reads: Array<[string, (row: DbRow) => void]> = [
    [
      'SELECT id, name, avatar FROM chat_rooms WHERE is_deleted = 0',
      (r) => put(r.id, r.name, r.avatar),
    ],
    [
      'SELECT id, room_id, name, alias, avatar_id FROM contacts WHERE is_deleted = 0',
      (r) => {
        const name = readText(r.alias) || r.name;
        put(r.room_id, name, r.avatar_id);
        put(r.id, name, r.avatar_id);
      },
    ],
    [
      'SELECT id, chat_room_id, name, alias, avatar FROM clients WHERE is_deleted = 0',
      (r) => {
        const name = readText(r.alias) || r.name;
        put(r.chat_room_id, name, r.avatar);
        put(r.id, name, r.avatar);
      },
    ],
  ];
  for (const [sql, each] of reads) {
    try {
      for (const row of await db.query(sql)) each(row);
    } catch (error) {
      log.warn('room names not read', error);
    }
  }
  return map;
}

async function localOwners(db: DbClient): Promise<OwnerLookup> {
  const map: OwnerLookup = new Map();
  for (const row of await db.query(
    'SELECT id, account_id, name, avatar_id FROM tenant_employees WHERE is_deleted = 0',
  )) {
    const facts = { name: readText(row.name) ?? null, avatarId: readText(row.avatar_id) ?? null };
    for (const key of [readText(row.id), readText(row.account_id)]) if (key) map.set(key, facts);
  }
  return map;
}

/** Owners the map lacks, from the server, written as employees in a batch of their own. */
async function addMissingOwners(
  db: DbClient,
  server: TaskJobServer,
  owners: OwnerLookup,
  ownerIds: string[],
  t: number,
): Promise<void> {
  const missing = ownerIds.filter((id) => !owners.has(id));
  if (missing.length === 0) return;
  try {
    const found = await server.employeesByIds(missing);
    for (const employee of found) {
      const facts = { name: employee.name ?? null, avatarId: employee.avatarId ?? null };
      for (const key of [employee.id, employee.accountId]) if (key) owners.set(key, facts);
    }
    await db.executeBatch(found.filter((e) => e.id).map((e) => employeeRowStatement(e, t, t)));
  } catch (error) {
    log.warn('owner names not read', error);
  }
}

async function inGroups<T, R>(
  items: readonly T[],
  size: number,
  run: (item: T) => Promise<R>,
): Promise<R[]> {
  const results: R[] = [];
  for (let i = 0; i < items.length; i += size) {
    results.push(...(await Promise.all(items.slice(i, i + size).map(run))));
  }
  return results;
}

/** The event message a task without messages gets from its stored last message. */
function snapshotMessage(task: TaskRecord, t: number): DbStatement | null {
  const raw = task.lastMessageRaw?.trim();
  if (!raw) return null;
  const content = readStructuredContent(raw);
  if (content?.kind !== 'event') return null;
  return {
    sql: 'INSERT OR REPLACE INTO task_messages (id, task_id, content, message_type, attachment_json, sender_id, sender_name, sender_avatar, is_self, created_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
    params: [
      `snapshot-${task.id}-${task.lastUpdateTime}`,
      task.id,
      raw,
      'event',
      null,
      null,
      SYSTEM_SENDER,
      null,
      0,
      task.lastUpdateTime,
      t,
    ],
  };
}

export interface TaskSyncOutcome {
  total: number;
  refreshTime: number;
  full: boolean;
}

export interface TaskSyncOptions {
  forceFullSync?: boolean;
  /** The colleagues' map of the full synchronisation; the local employees otherwise. */
  owners?: OwnerLookup;
  /** Customer rooms missing a name are fetched (the refresh job only). */
  roomItem?: (roomId: string) => Promise<{ name?: string; avatar?: string } | null>;
  now?: () => number;
}

export async function syncTasks(
  db: DbClient,
  server: TaskJobServer,
  options: TaskSyncOptions = {},
): Promise<TaskSyncOutcome> {
  const now = options.now ?? Date.now;
  const scope = await readAccountScope(db);
  const key = scopedCursorKey(TASK_CURSOR_KEY, scope);
  const cursor = options.forceFullSync ? 0 : await startingCursor(db, key, scope.tenantId);
  // A full run replaces the tasks stored before it asks the server: a task written while it
  // waits (created here, or by another job) is newer than the server's answer and stays.
  const replaced = cursor === 0 ? await storedTaskIds(db) : [];
  const run = await listTasksWithRefresh(server, {
    refreshTime: cursor > 0 ? cursor : undefined,
    now,
  });
  const t = now();
  const tasks = run.items.map((item, index) => taskFromBusiness(item, index, t));
  const owners = options.owners ? new Map(options.owners) : await localOwners(db);
  await addMissingOwners(
    db,
    server,
    owners,
    [...new Set(tasks.map((task) => task.ownerId ?? '').filter(Boolean))],
    t,
  );
  const rooms = options.roomItem
    ? await roomNameMap(db)
    : new Map<string, { name?: string; avatar?: string }>();
  if (options.roomItem) {
    const needed = new Set(
      tasks
        .filter((task) => !task.customerName)
        .map((task) => task.customerRoomId || task.relatedChatRoomId || '')
        .filter((id) => id && !rooms.has(id)),
    );
    await inGroups([...needed], 4, async (roomId) => {
      const room = await options.roomItem!(roomId).catch(() => null);
      if (room && (room.name || room.avatar)) rooms.set(roomId, room);
    });
  }
  const members = await inGroups(tasks, 4, (task) =>
    server.listRoomMembers(task.taskRoomId).catch((error: unknown) => {
      log.warn('task members not read', { taskId: task.id }, error);
      return [] as ServerRoomMember[];
    }),
  );
  const pins = new Map<string, boolean>();
  for (const row of await db.query('SELECT id, is_pinned FROM tasks')) {
    pins.set(readText(row.id) ?? '', readFlag(row.is_pinned));
  }
  const statements: DbStatement[] = [];
  if (cursor === 0) {
    const listed = new Set(tasks.map((task) => task.id));
    for (const id of replaced.filter((stored) => !listed.has(stored))) {
      statements.push(
        { sql: 'DELETE FROM task_members WHERE task_id = ?', params: [id] },
        { sql: 'DELETE FROM tasks WHERE id = ?', params: [id] },
      );
    }
    statements.push(
      { sql: 'DELETE FROM task_members WHERE task_id NOT IN (SELECT id FROM tasks)' },
      // every tenant's tasks went: the other tenants' cursors no longer describe what is stored
      {
        sql: 'DELETE FROM user_config WHERE key LIKE ? AND key != ?',
        params: [`${TASK_CURSOR_KEY}%`, key],
      },
      {
        sql: 'INSERT OR REPLACE INTO user_config (key, value, updated_at) VALUES (?, ?, ?)',
        params: [TASK_TENANT_KEY, scope.tenantId ?? '', t],
      },
    );
  }
  tasks.forEach((task, index) => {
    const owner = task.ownerId ? owners.get(task.ownerId) : undefined;
    const room =
      rooms.get(task.customerRoomId ?? '') ??
      rooms.get(task.relatedChatRoomId ?? '') ??
      rooms.get(task.customerId ?? '');
    const record: TaskRecord = {
      ...task,
      customerName: task.customerName || room?.name,
      customerAvatar: task.customerAvatar || room?.avatar,
      ownerName: owner?.name ?? task.ownerName,
      ownerAvatar: owner?.avatarId ?? task.ownerAvatar,
      isPinned: pins.get(task.id) ?? false,
    };
    const row = taskRecordStatement(record, t, true);
    statements.push({
      sql: row.sql.replace(') VALUES (', ', synced_at) VALUES (?, '),
      params: [...(row.params ?? []), t],
    });
    statements.push({ sql: 'DELETE FROM task_members WHERE task_id = ?', params: [task.id] });
    for (const member of taskMembersOf(record, members[index] ?? [], owners)) {
      statements.push(
        memberStatement(
          task.id,
          member,
          member.status ?? (member.role === 'owner' ? 'Enable' : null),
        ),
      );
    }
    const snapshot = snapshotMessage(record, t);
    if (snapshot) statements.push(snapshot);
  });
  const refreshTime = run.refreshTime > 0 ? run.refreshTime : cursor;
  statements.push(cursorStatement(key, refreshTime, t));
  await db.executeBatch(statements);
  return { total: tasks.length, refreshTime, full: cursor === 0 };
}

/** The task refresh of recovery runs, the store and the background refresh. */
export async function refreshTasks(
  db: DbClient,
  server: TaskJobServer,
  options: Omit<TaskSyncOptions, 'owners'> = {},
): Promise<TaskSyncOutcome> {
  const outcome = await syncTasks(db, server, options);
  syncLog.info(`Tasks refreshed: ${outcome.total} tasks`);
  return outcome;
}
