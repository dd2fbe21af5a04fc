// Stored rows of the customer tables as records.
import type { DbRow } from '@/db/dbTypes';
import type { CrmClient, CrmCustomer, CrmFavorite } from './crmTypes';
import { avatarOf, flagOf, idOf, nameOrUnnamed, numberOf, textList, textOf } from './crmValues';

export function favoriteOfRow(row: DbRow): CrmFavorite | null {
  const clientId = idOf(row.client_id);
  if (!clientId) return null;
  return {
    favoriteId: idOf(row.favorite_id),
    entityId: idOf(row.entity_id),
    tenantId: idOf(row.tenant_id),
    accountId: idOf(row.account_id),
    userId: idOf(row.user_id),
    serviceNumberId: idOf(row.service_number_id),
    clientId,
    type: idOf(row.type) ?? 'Contact',
    channel: textOf(row.channel),
    status: flagOf(row.deleted) ? 'Delete' : 'Enable',
    createdAt: numberOf(row.created_at),
    updatedAt: numberOf(row.update_time),
    contactInfo: null,
  };
}

export function clientOfRow(row: DbRow, favorites: CrmFavorite[] = []): CrmClient | null {
  const id = idOf(row.id);
  if (!id) return null;
  return {
    id,
    name: nameOrUnnamed(row.name),
    alias: textOf(row.alias),
    avatar: avatarOf(row.avatar),
    serviceNumberId: textOf(row.service_number_id) ?? '',
    favorites,
    isVIP: flagOf(row.is_vip),
    vipLevel: numberOf(row.vip_level),
    manuallyMarked: flagOf(row.manually_marked),
    joinedAt: numberOf(row.joined_at),
    lastInteraction: numberOf(row.last_interaction),
    chatRoomId: idOf(row.chat_room_id),
    lastIncomingAt: numberOf(row.last_incoming_at),
    isFollowingOnly: flagOf(row.is_following_only),
    totalMessages: numberOf(row.total_messages) ?? 0,
    activeDays: numberOf(row.active_days) ?? 0,
    conversationCount: numberOf(row.conversation_count) ?? 0,
    referralCount: numberOf(row.referral_count) ?? 0,
    totalPurchase: numberOf(row.total_purchase),
    orderCount: numberOf(row.order_count),
    avgOrderValue: numberOf(row.avg_order_value),
    statusBadge: textOf(row.status_badge),
    unreadCount: numberOf(row.unread_count) ?? 0,
    lastMessage: textOf(row.last_message),
  };
}

const iso = (value: unknown) => {
  const time = numberOf(value);
  return time === null ? null : new Date(time).toISOString();
};

export function customerOfRow(row: DbRow, contact?: DbRow | null): CrmCustomer | null {
  const id = idOf(row.id);
  if (!id) return null;
  const channels = textList(row.channels);
  return {
    id,
    name: nameOrUnnamed(row.name),
    avatar: avatarOf(row.avatar),
    status: textOf(row.status),
    phone: textOf(row.phone),
    email: textOf(row.email),
    company: textOf(row.company),
    channels,
    tags: textList(row.tags),
    source: textOf(row.source),
    firstContact: iso(row.first_contact),
    lastContact: iso(row.last_contact),
    totalConversations: numberOf(row.total_conversations) ?? 0,
    satisfaction: numberOf(row.satisfaction),
    notes: textOf(row.notes),
    remarkName: textOf(row.remark_name),
    contactType: textOf(contact?.contact_type),
    entrySourceId: idOf(row.entry_source_id),
    roomId: idOf(contact?.room_id),
  };
}

/** The client rows with each client's favourites attached; id-less rows dropped. */
export function clientsWithFavorites(rows: DbRow[], favorites: CrmFavorite[]): CrmClient[] {
  const byClient = new Map<string, CrmFavorite[]>();
  for (const favorite of favorites) {
    const list = byClient.get(favorite.clientId) ?? [];
    list.push(favorite);
    byClient.set(favorite.clientId, list);
  }
  return rows
    .map((row) => clientOfRow(row, byClient.get(String(row.id)) ?? []))
    .filter((client): client is CrmClient => client !== null);
}
