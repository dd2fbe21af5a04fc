// The task row query of the task facade's reads (with the customer's name and avatar looked up
// through clients, contacts and rooms), its tenant guard and membership filter, and the search
// statement. `tasks` has no tenant column: the synchronisation records the tenant its rows belong
// to under TASK_TENANT_KEY, and reads show nothing while that differs from the current tenant.
import type { DbStatement } from '@/db/dbTypes';

export const TASK_TENANT_KEY = 'sync.tasks.tenant';

const nonEmpty = (column: string) => `NULLIF(${column}, '')`;
const customerRoom = `COALESCE(${nonEmpty('tasks.customer_room_id')}, tasks.related_chat_room_id)`;

function lookup(pick: string, table: string, where: string): string {
  return `(SELECT ${pick} FROM ${table} WHERE ${where} AND ${pick} IS NOT NULL LIMIT 1)`;
}

const liveClient = `COALESCE(c.is_deleted, 0) = 0 AND (c.chat_room_id = tasks.customer_room_id OR c.id = tasks.customer_id)`;
const liveContact = `COALESCE(ct.is_deleted, 0) = 0 AND (ct.room_id = tasks.customer_room_id OR ct.id = tasks.customer_id)`;
const chatRoomOf = (column: string) => `COALESCE(cr.is_deleted, 0) = 0 AND cr.id = ${column}`;

const RESOLVED_NAME = `COALESCE(${nonEmpty('tasks.customer_name')},
  ${lookup(`COALESCE(${nonEmpty('c.alias')}, ${nonEmpty('c.name')})`, 'clients c', liveClient)},
  ${lookup(`COALESCE(${nonEmpty('ct.alias')}, ${nonEmpty('ct.name')})`, 'contacts ct', liveContact)},
  ${lookup(nonEmpty('cr.name'), 'chat_rooms cr', chatRoomOf('tasks.customer_room_id'))},
  ${lookup(nonEmpty('cr.name'), 'chat_rooms cr', chatRoomOf('tasks.related_chat_room_id'))},
  ${lookup(nonEmpty('rm.name'), 'rooms rm', `rm.id = ${customerRoom}`)})`;

const RESOLVED_AVATAR = `COALESCE(${nonEmpty('tasks.customer_avatar')},
  ${lookup(nonEmpty('c.avatar'), 'clients c', liveClient)},
  ${lookup(nonEmpty('ct.avatar_id'), 'contacts ct', liveContact)},
  ${lookup(nonEmpty('cr.avatar'), 'chat_rooms cr', chatRoomOf('tasks.customer_room_id'))},
  ${lookup(nonEmpty('cr.avatar'), 'chat_rooms cr', chatRoomOf('tasks.related_chat_room_id'))},
  ${lookup(nonEmpty('rm.avatar_id'), 'rooms rm', `rm.id = ${customerRoom}`)})`;

/** Rows of the current tenant only: nothing while the recorded tenant is another one. */
export const SAME_TENANT = `NOT EXISTS (SELECT 1 FROM user_config WHERE key = '${TASK_TENANT_KEY}' AND value != ?)`;

export const TASK_ROW_QUERY = `SELECT tasks.*, ${RESOLVED_NAME} AS resolved_customer_name, ${RESOLVED_AVATAR} AS resolved_customer_avatar FROM tasks`;

/** The text of a LIKE pattern holding `text` anywhere, with `%`, `_` and `\` taken literally. */
export function containsPattern(text: string): string {
  return `%${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

export const placeholders = (count: number) => Array.from({ length: count }, () => '?').join(', ');

/** Tasks of the tenant in which one of `memberIds` is a live member (any task, when none). */
export function shownTasks(
  tenant: string | null,
  memberIds: readonly string[],
): { where: string; params: unknown[] } {
  const where = `tasks.is_deleted = 0 AND ${SAME_TENANT}`;
  if (memberIds.length === 0) return { where, params: [tenant ?? ''] };
  return {
    where: `${where} AND EXISTS (SELECT 1 FROM task_members tm WHERE tm.task_id = tasks.id AND COALESCE(tm.member_status, '') != 'Delete' AND tm.member_id IN (${placeholders(memberIds.length)}))`,
    params: [tenant ?? '', ...memberIds],
  };
}

/** The task search: the tasks whose name holds the keyword literally, the newest first. */
export function taskSearchStatement(
  keyword: string,
  tenant: string | null,
  memberIds: readonly string[],
): DbStatement {
  const shown = shownTasks(tenant, memberIds);
  return {
    sql: `${TASK_ROW_QUERY} WHERE task_name LIKE ? ESCAPE '\\' AND ${shown.where} ORDER BY last_update_time DESC`,
    params: [containsPattern(keyword), ...shown.params],
  };
}
