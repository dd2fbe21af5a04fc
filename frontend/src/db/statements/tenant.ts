// Local statements of the tenant data: the current tenant, business account, tenant
// conversations, employees, room and service-number members, assistants, and the member updates
// that tenant and employee notices cause. Server reads come in as functions; the member
// snapshots they write are built in ./memberSnapshots.ts.
import { createLogger } from '@/lib/logger';
import { sendDataSyncComplete } from '../dataSyncEvent';
import { getDbClient } from '../dbLayer';
import type { DbClient, DbRow, DbStatement } from '../dbTypes';
import { readJson, readNumber, readText } from '../rowReaders';
import {
  memberIdOf,
  roomMemberSnapshot,
  serviceNumberSnapshot,
  trimmed,
  type MemberInput,
} from './memberSnapshots';
import { CURRENT_USER_KEY } from './userConfigKeys';
import { placeholders } from './sqlLists';

const log = createLogger('TenantRepository');

export const BUSINESS_ACCOUNT_MISSING = '未找到商務號資料';
export const DELETED_STATUS = 'Delete';

/** A member as the screens show it. */
export interface TenantMember {
  id: string;
  accountId?: string;
  name: string;
  avatarId?: string;
  type?: string;
  status?: string;
  privilege?: string;
  roomId?: string;
  serviceNumberId?: string;
}

export interface TenantAssistant {
  tenantId: string;
  serviceNumberId: string;
  assistantId: string;
  name?: string;
  avatarId?: string;
  avatarUrl?: string;
  status?: string;
  description?: string;
  source?: string;
}

export interface TenantEmployee {
  id: string;
  tenantId: string;
  accountId?: string;
  name?: string;
  channel?: string;
  personRoomId?: string;
  joinType?: string;
  status?: string;
  avatarId?: string;
}

export interface TenantConversationMessage extends DbRow {
  type: string;
}

export interface TenantConversation extends DbRow {
  id: string;
  channel: string;
  type: string;
  tags: unknown[];
  relatedTasks: unknown[];
  messages: TenantConversationMessage[];
}

/** The server reads the tenant statements fall back on or refresh from. */
export interface TenantServerReads {
  listRoomMembers(roomId: string): Promise<MemberInput[]>;
  listServiceNumberMembers(serviceNumberId: string): Promise<MemberInput[]>;
  listAssistants(serviceNumberId: string): Promise<TenantAssistant[]>;
}

const optional = (value: unknown) => readText(value) || undefined;

function employeeFromRow(row: DbRow): TenantEmployee {
  return {
    id: String(row.id),
    tenantId: readText(row.tenant_id) ?? '',
    accountId: optional(row.account_id),
    name: optional(row.name),
    channel: optional(row.channel),
    personRoomId: optional(row.person_room_id),
    joinType: optional(row.join_type),
    status: optional(row.status),
    avatarId: optional(row.avatar_id),
  };
}

const employeeAsMember = (employee: TenantEmployee): TenantMember => ({
  id: employee.id,
  accountId: employee.accountId,
  name: employee.name || employee.id,
  avatarId: employee.avatarId,
  type: 'User',
  status: employee.status,
});

const inputAsMember = (member: MemberInput): TenantMember => ({
  id: memberIdOf(member),
  accountId: member.accountId ?? undefined,
  name: member.name || memberIdOf(member),
  avatarId: member.avatarId ?? undefined,
  type: member.type ?? 'User',
  status: member.status ?? undefined,
  privilege: member.privilege ?? undefined,
  serviceNumberId: member.serviceNumberId ?? undefined,
});

const MEMBERS_OF_ROOM = `
SELECT rm.member_id, rm.account_id, rm.type, rm.status, rm.privilege, rm.room_id, rm.service_number_id,
  CASE WHEN LOWER(COALESCE(rm.type, '')) = 'assistant' THEN COALESCE(ac.name, rm.member_id)
       ELSE COALESCE(tm.name, rm.member_id) END AS display_name,
  CASE WHEN LOWER(COALESCE(rm.type, '')) = 'assistant' THEN COALESCE(ac.avatar_id, ac.avatar_url)
       ELSE tm.avatar_id END AS display_avatar
FROM room_members rm
LEFT JOIN tenant_assistant_cache ac ON LOWER(COALESCE(rm.type, '')) = 'assistant'
  AND ac.tenant_id = rm.tenant_id AND ac.service_number_id = rm.service_number_id AND ac.assistant_id = rm.member_id
LEFT JOIN tenant_members tm ON LOWER(COALESCE(rm.type, '')) <> 'assistant'
  AND tm.tenant_id = rm.tenant_id AND tm.member_id = rm.member_id
WHERE rm.room_id = ? AND rm.tenant_id = ?
ORDER BY rm.create_time ASC, rm.member_id ASC`;

export interface TenantStatementsOptions {
  server: TenantServerReads;
  now?: () => number;
}

export function createTenantStatements({ server, now = Date.now }: TenantStatementsOptions) {
  const assistantRequests = new Map<string, Promise<TenantAssistant[]>>();
  const warmUps = new Map<string, Promise<void>>();
  const db = (): Promise<DbClient> => getDbClient();

  async function currentTenantId(): Promise<string | null> {
    const database = await db();
    const current = await database.queryOne<{ value: unknown }>(
      'SELECT value FROM user_config WHERE key = ?',
      [CURRENT_USER_KEY],
    );
    const accountId = readText(current?.value);
    if (!accountId) return null;
    const session = await database.queryOne<{ current_tenant_id: unknown }>(
      'SELECT current_tenant_id FROM auth_sessions WHERE account_id = ? ORDER BY updated_at DESC LIMIT 1',
      [accountId],
    );
    return readText(session?.current_tenant_id) || null;
  }

  async function localAccountId(): Promise<string | null> {
    const current = await (
      await db()
    ).queryOne<{ value: unknown }>('SELECT value FROM user_config WHERE key = ?', [
      CURRENT_USER_KEY,
    ]);
    return readText(current?.value) || null;
  }

  async function listEmployees(): Promise<TenantEmployee[]> {
    const tenantId = await currentTenantId();
    if (!tenantId) return [];
    const rows = await (
      await db()
    ).query(
      'SELECT * FROM tenant_employees WHERE tenant_id = ? AND is_deleted = 0 ORDER BY name ASC, updated_at DESC',
      [tenantId],
    );
    return rows.map(employeeFromRow);
  }

  async function warmUpServiceMembers(tenantId: string, serviceNumberId: string): Promise<void> {
    const key = `${tenantId}:${serviceNumberId}`;
    const running = warmUps.get(key);
    if (running) return running;
    const run = (async () => {
      const members = await server.listServiceNumberMembers(serviceNumberId);
      if (members.length === 0) return;
      const accountId = await localAccountId();
      const ownRow = accountId
        ? await (
            await db()
          ).queryOne<{ id: unknown }>(
            'SELECT id FROM tenant_employees WHERE tenant_id = ? AND account_id = ? AND is_deleted = 0 LIMIT 1',
            [tenantId, accountId],
          )
        : null;
      if (ownRow) {
        const ownId = readText(ownRow.id);
        const listed = members.some(
          (member) => memberIdOf(member) === ownId || trimmed(member.accountId) === accountId,
        );
        if (!listed) {
          log.warn('skip service member preheat because remote snapshot omits local employees', {
            tenantId,
            serviceNumberId,
          });
          return;
        }
      }
      await (
        await db()
      ).executeBatch(
        serviceNumberSnapshot(tenantId, serviceNumberId, serviceNumberId, members, now()),
      );
      sendDataSyncComplete();
    })()
      .catch((error: unknown) => log.warn('preheat service members failed', error))
      .finally(() => warmUps.delete(key));
    warmUps.set(key, run);
    return run;
  }

  return {
    currentTenantId,

    async getBusinessAccount(): Promise<DbRow> {
      const row = await (
        await db()
      ).queryOne(
        'SELECT * FROM business_accounts WHERE is_deleted = 0 ORDER BY updated_at DESC LIMIT 1',
      );
      if (!row) throw new Error(BUSINESS_ACCOUNT_MISSING);
      return row;
    },

    async listConversations(): Promise<TenantConversation[]> {
      const database = await db();
      const conversations = await database.query(
        'SELECT * FROM tenant_conversations WHERE is_deleted = 0 ORDER BY timestamp DESC',
      );
      if (conversations.length === 0) return [];
      const ids = conversations.map((row) => String(row.id));
      const messages = await database.query(
        `SELECT * FROM tenant_messages WHERE conversation_id IN (${placeholders(ids.length)}) ORDER BY timestamp ASC`,
        ids,
      );
      return conversations.map((row) =>
        conversationOf(
          row,
          messages.filter((m) => m.conversation_id === row.id),
        ),
      );
    },

    async getConversationById(id: string): Promise<TenantConversation | null> {
      const database = await db();
      const row = await database.queryOne(
        'SELECT * FROM tenant_conversations WHERE id = ? AND is_deleted = 0',
        [id],
      );
      if (!row) return null;
      const messages = await database.query(
        'SELECT * FROM tenant_messages WHERE conversation_id = ? ORDER BY timestamp ASC',
        [id],
      );
      return conversationOf(row, messages);
    },

    listEmployees,

    async listMembers(roomId: string): Promise<TenantMember[]> {
      const tenantId = await currentTenantId();
      if (roomId.trim() && tenantId) {
        const rows = await (await db()).query(MEMBERS_OF_ROOM, [roomId, tenantId]);
        if (rows.length > 0) {
          return rows.map((row) => ({
            id: String(row.member_id),
            accountId: optional(row.account_id),
            name: readText(row.display_name) ?? String(row.member_id),
            avatarId: optional(row.display_avatar),
            type: optional(row.type),
            status: optional(row.status),
            privilege: optional(row.privilege),
            roomId: optional(row.room_id),
            serviceNumberId: optional(row.service_number_id),
          }));
        }
      }
      try {
        const remote = roomId.trim() ? await server.listRoomMembers(roomId) : [];
        if (remote.length > 0)
          return remote.filter((member) => memberIdOf(member)).map(inputAsMember);
      } catch {
        // the employees stand in for the members
      }
      return (await listEmployees()).map(employeeAsMember);
    },

    async listAssistants(serviceNumberId: string): Promise<TenantAssistant[]> {
      let request = assistantRequests.get(serviceNumberId);
      if (!request) {
        request = server
          .listAssistants(serviceNumberId)
          .finally(() => assistantRequests.delete(serviceNumberId));
        assistantRequests.set(serviceNumberId, request);
      }
      try {
        await request;
      } catch (error) {
        log.warn('sqlite tenant listAssistants remote failed', error);
      }
      const tenantId = await currentTenantId();
      if (!tenantId) return [];
      const rows = await (
        await db()
      ).query(
        'SELECT tenant_id, service_number_id, assistant_id, name, avatar_id, avatar_url, status, description, source ' +
          'FROM tenant_assistant_cache WHERE tenant_id = ? AND service_number_id = ? ORDER BY name ASC, update_time DESC',
        [tenantId, serviceNumberId],
      );
      return rows.map((row) => ({
        tenantId: String(row.tenant_id),
        serviceNumberId: String(row.service_number_id),
        assistantId: String(row.assistant_id),
        name: optional(row.name),
        avatarId: optional(row.avatar_id),
        avatarUrl: optional(row.avatar_url),
        status: optional(row.status),
        description: optional(row.description),
        source: optional(row.source),
      }));
    },

    async listServiceNumberMembers(serviceNumberId: string): Promise<TenantMember[]> {
      const tenantId = await currentTenantId();
      if (tenantId) {
        const rows = await (
          await db()
        ).query(
          'SELECT * FROM tenant_members WHERE tenant_id = ? AND service_number_id = ? AND COALESCE(deleted, 0) = 0 ' +
            "AND LOWER(COALESCE(type, 'user')) = 'user' ORDER BY name ASC, update_time DESC",
          [tenantId, serviceNumberId],
        );
        if (rows.length > 0) {
          return rows.map((row) => ({
            id: String(row.member_id),
            accountId: optional(row.account_id),
            name: readText(row.name) ?? String(row.member_id),
            avatarId: optional(row.avatar_id),
            type: optional(row.type),
            status: optional(row.status),
            privilege: optional(row.privilege),
            roomId: optional(row.room_id),
            serviceNumberId: optional(row.service_number_id),
          }));
        }
        void warmUpServiceMembers(tenantId, serviceNumberId);
      }
      return (await listEmployees()).map(employeeAsMember);
    },

    warmUpServiceMembers,

    /** After the server accepted a privilege change. */
    async setMemberPrivilege(input: {
      serviceNumberId: string;
      memberId: string;
      privilege: string;
    }): Promise<void> {
      const tenantId = await currentTenantId();
      if (!tenantId || !input.memberId.trim() || !input.serviceNumberId.trim()) return;
      await (
        await db()
      ).execute(
        'UPDATE tenant_members SET privilege = ?, update_time = ? WHERE tenant_id = ? AND service_number_id = ? AND member_id = ?',
        [input.privilege, now(), tenantId, input.serviceNumberId, input.memberId.trim()],
      );
    },

    /** After the server removed members of a service number. */
    async removeMembers(serviceNumberId: string, memberIds: readonly string[]): Promise<number> {
      const ids = [...new Set(memberIds.map((id) => id.trim()).filter(Boolean))];
      const tenantId = await currentTenantId();
      if (ids.length === 0 || !tenantId) return 0;
      return (await db()).execute(
        `UPDATE tenant_members SET deleted = 1, update_time = ? WHERE tenant_id = ? AND service_number_id = ? AND member_id IN (${placeholders(ids.length)})`,
        [now(), tenantId, serviceNumberId, ...ids],
      );
    },

    async refreshRoomMembersSnapshot(roomId: string): Promise<void> {
      const tenantId = await currentTenantId();
      if (!tenantId) return;
      const members = await server.listRoomMembers(roomId);
      await (await db()).executeBatch(roomMemberSnapshot(tenantId, roomId, members, now()));
      sendDataSyncComplete();
    },

    /** An employee of the tenant was deleted. */
    async applyEmployeeDeleted(tenantId: string, employeeId: string): Promise<void> {
      const t = now();
      await (
        await db()
      ).executeBatch([
        {
          sql: 'UPDATE tenant_employees SET is_deleted = 1, status = ?, updated_at = ? WHERE tenant_id = ? AND id = ?',
          params: [DELETED_STATUS, t, tenantId, employeeId],
        },
        {
          sql: 'UPDATE tenant_members SET deleted = 1, status = ?, update_time = ? WHERE tenant_id = ? AND member_id = ?',
          params: [DELETED_STATUS, t, tenantId, employeeId],
        },
        {
          sql: 'UPDATE room_members SET status = ?, update_time = ? WHERE tenant_id = ? AND member_id = ?',
          params: [DELETED_STATUS, t, tenantId, employeeId],
        },
        {
          sql: 'UPDATE task_members SET member_status = ? WHERE member_id = ?',
          params: [DELETED_STATUS, employeeId],
        },
      ]);
    },

    /** The tenant was deleted; `memberIds` are the members the notice names. */
    async applyTenantDeleted(tenantId: string, memberIds: readonly string[]): Promise<void> {
      const t = now();
      const ids = [...new Set(memberIds.map((id) => id.trim()).filter(Boolean))];
      const statements: DbStatement[] = [
        {
          sql: 'UPDATE tenant_employees SET is_deleted = 1, status = ?, updated_at = ? WHERE tenant_id = ?',
          params: [DELETED_STATUS, t, tenantId],
        },
        {
          sql: 'UPDATE tenant_members SET deleted = 1, status = ?, update_time = ? WHERE tenant_id = ?',
          params: [DELETED_STATUS, t, tenantId],
        },
        {
          sql: 'UPDATE room_members SET status = ?, update_time = ? WHERE tenant_id = ?',
          params: [DELETED_STATUS, t, tenantId],
        },
      ];
      if (ids.length > 0) {
        statements.push({
          sql: `UPDATE task_members SET member_status = ? WHERE member_id IN (${placeholders(ids.length)})`,
          params: [DELETED_STATUS, ...ids],
        });
      }
      await (await db()).executeBatch(statements);
    },

    /**
     * The members of a service number changed: a snapshot of the server's list; for the tenant's
     * boss service number with a member room, the room's member snapshot too, in the same batch.
     */
    async applyServiceNumberMembersChanged(input: {
      tenantId: string;
      serviceNumberId: string;
      bossServiceNumberId?: string | null;
      bossMemberRoomId?: string | null;
    }): Promise<void> {
      const members = await server.listServiceNumberMembers(input.serviceNumberId);
      const t = now();
      const bossRoom =
        input.serviceNumberId === input.bossServiceNumberId && input.bossMemberRoomId
          ? input.bossMemberRoomId
          : null;
      const statements = serviceNumberSnapshot(
        input.tenantId,
        input.serviceNumberId,
        bossRoom ?? input.serviceNumberId,
        members,
        t,
      );
      if (bossRoom)
        statements.push(...roomMemberSnapshot(input.tenantId, bossRoom, members, t, false));
      await (await db()).executeBatch(statements);
    },
  };
}

function conversationOf(row: DbRow, messages: DbRow[]): TenantConversation {
  return {
    ...row,
    id: String(row.id),
    channel: readText(row.channel) || 'line',
    type: readText(row.type) || 'ai',
    unread: readNumber(row.unread) ?? 0,
    tags: readJson<unknown[]>(row.tags, [], 'tenant_conversations.tags'),
    relatedTasks: readJson<unknown[]>(row.related_tasks, [], 'tenant_conversations.related_tasks'),
    messages: messages.map((message) => ({
      ...message,
      type: readText(message.type) || 'customer',
    })),
  };
}

export type TenantStatements = ReturnType<typeof createTenantStatements>;
