// The tenant summary (the business account of the current tenant and its conversations) of the
// full synchronisation, and the tenant refresh that a colleague joining triggers, which also
// writes every colleague.
import { authRepository } from '@/auth/authSession';
import { currentServiceNumberId, currentTenantId } from '@/chat/chatScope';
import type { ChatRoom } from '@/chat/chatTypes';
import { RemoteChatRepository } from '@/chat/remoteChat';
import { getDbClient } from '@/db/dbLayer';
import type { DbClient, DbStatement } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import {
  listTenantEmployees,
  type EmployeePage,
  type ServerEmployee,
} from '@/tenant/employeeServer';
import type { TenantRelation } from '@/tenant/tenantTypes';
import { employeeRowStatement, fetchEmployees } from './colleagues';
import { fetchServiceRoomLists, type RoomListReads } from './roomLists';
import { timeValue } from './valueRules';

const log = createLogger('Sync');

export interface BusinessAccount {
  id: string;
  name: string;
  icon: string | null;
  description: string | null;
  createdAt: string | null;
}

export interface TenantConversation {
  id: string;
  customer: string;
  avatar: string | null;
  channel: string | null;
  lastMessage: string | null;
  timestamp: number | null;
  unread: number;
  type: 'ai' | 'human';
  status: string | null;
  customerId: string | null;
}

/** The current tenant's boss service number as its business account (the tenant when it has none). */
export function businessAccountOf(relation: TenantRelation): BusinessAccount {
  return {
    id: relation.bossServiceNumberId || relation.id,
    name: relation.bossServiceNumberName || relation.name,
    icon: relation.bossServiceNumberAvatarId || relation.avatarId || null,
    description: relation.bossServiceNumberDescription || relation.description || null,
    createdAt: relation.joinTime ?? null,
  };
}

/** A service room as a conversation of the tenant view: robot rooms are the AI's. */
export function conversationOf(room: ChatRoom): TenantConversation {
  return {
    id: room.id,
    customer: room.name ?? '',
    avatar: room.avatar ?? null,
    channel: room.contactType?.trim().toLowerCase() || null,
    lastMessage: room.lastMessage ?? null,
    timestamp: timeValue(room.updateTime) ?? timeValue(room.time),
    unread: Math.max(0, room.unreadCount ?? 0),
    type: room.sessionStatus === 'RobotActive' ? 'ai' : 'human',
    status: room.sessionStatus ?? null,
    customerId: room.contactId || room.customerId || null,
  };
}

/**
 * The business account replaced, then `employees` written (tenant refresh only), then the
 * conversations replaced. The server's tenant and room lists carry no colour or statistics for
 * the account and no tags, alerts, waiting times, related tasks or messages for a conversation:
 * those columns are written unknown (NULL) or empty.
 */
export function tenantSummaryStatements(
  account: BusinessAccount,
  conversations: readonly TenantConversation[],
  t: number,
  employees: readonly ServerEmployee[] = [],
): DbStatement[] {
  const statements: DbStatement[] = [
    { sql: 'DELETE FROM business_accounts' },
    {
      sql:
        'INSERT OR REPLACE INTO business_accounts (id, name, icon, color, description, created_at, stats_total_served, ' +
        'stats_satisfaction, stats_response_time, updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [
        account.id,
        account.name,
        account.icon,
        null,
        account.description,
        account.createdAt,
        null,
        null,
        null,
        t,
        t,
      ],
    },
  ];
  for (const employee of employees) statements.push(employeeRowStatement(employee, t, t));
  statements.push(
    { sql: 'DELETE FROM tenant_messages' },
    { sql: 'DELETE FROM tenant_conversations' },
  );
  for (const conversation of conversations) {
    statements.push({
      sql:
        'INSERT OR REPLACE INTO tenant_conversations (id, customer, avatar, channel, last_message, timestamp, unread, type, ' +
        'status, tags, is_alert, wait_time, customer_id, related_tasks, updated_at, synced_at) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [
        conversation.id,
        conversation.customer,
        conversation.avatar,
        conversation.channel,
        conversation.lastMessage,
        conversation.timestamp ?? t,
        conversation.unread,
        conversation.type,
        conversation.status,
        '[]',
        0,
        null,
        conversation.customerId,
        null,
        t,
        t,
      ],
    });
  }
  return statements;
}

export interface TenantReads {
  listTenantRelations(): Promise<TenantRelation[]>;
  rooms: RoomListReads;
  listEmployees(request: { pageSize: number; refreshTime: number }): Promise<EmployeePage>;
}

const defaultReads = (): TenantReads => ({
  listTenantRelations: () => authRepository().listTenantRelations(),
  rooms: new RemoteChatRepository(),
  listEmployees: listTenantEmployees,
});

export interface TenantJobOptions {
  db?: DbClient;
  reads?: TenantReads;
  now?: () => number;
}

async function fetchBusinessAccount(reads: TenantReads): Promise<BusinessAccount> {
  const tenantId = currentTenantId();
  if (!tenantId) throw new Error('no current tenant');
  const relation = (await reads.listTenantRelations()).find((tenant) => tenant.id === tenantId);
  if (!relation) throw new Error(`tenant ${tenantId} is not among the account's tenants`);
  return businessAccountOf(relation);
}

async function fetchConversations(reads: TenantReads): Promise<TenantConversation[]> {
  const lists = await fetchServiceRoomLists(reads.rooms, currentServiceNumberId());
  const byId = new Map<string, ChatRoom>();
  for (const room of [...lists.robot, ...lists.inService, ...lists.processed])
    byId.set(room.id, room);
  return [...byId.values()].map(conversationOf);
}

/** The tenant summary step of the full synchronisation. */
export async function syncTenantSummary(options: TenantJobOptions = {}): Promise<number> {
  const reads = options.reads ?? defaultReads();
  const [account, conversations] = await Promise.all([
    fetchBusinessAccount(reads),
    fetchConversations(reads),
  ]);
  const db = options.db ?? (await getDbClient());
  await db.executeBatch(
    tenantSummaryStatements(account, conversations, (options.now ?? Date.now)()),
  );
  return conversations.length;
}

/** The tenant refresh: business account, conversations and every colleague, in one batch. */
export async function refreshTenant(options: TenantJobOptions = {}): Promise<void> {
  const reads = options.reads ?? defaultReads();
  try {
    const [account, conversations, colleagues] = await Promise.all([
      fetchBusinessAccount(reads),
      fetchConversations(reads),
      fetchEmployees(reads.listEmployees, 0),
    ]);
    const db = options.db ?? (await getDbClient());
    const t = (options.now ?? Date.now)();
    await db.executeBatch(tenantSummaryStatements(account, conversations, t, colleagues.employees));
    log.info(
      `Tenant refreshed: ${conversations.length} conversations, ${colleagues.employees.length} employees`,
    );
  } catch (error) {
    log.warn('Tenant refresh failed:', error);
    throw error;
  }
}
