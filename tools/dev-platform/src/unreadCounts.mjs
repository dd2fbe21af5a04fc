// The unread counts, all read off the rooms' own counts: a room's, its tenant's (what
// TenantUnreadStatistics answers, by the kind of room) and the account's badge (the sum over its
// tenants). A message raises its room's count and a read clears it; nothing else is kept.

// The count of TenantUnreadStatistics a room's unread belongs to, by its type (letters only,
// lower case); other rooms (the team and personal rooms, other groups) count as common.
const KIND_OF_TYPE = { services: 'service', linegroup: 'lineGroup', systemchatroom: 'system', system: 'system' };

/**
 * The tenant's unread counts over its rooms: `service`, `lineGroup`, `system` and `common`, the
 * message tab (service + LINE group + system) and the `total` (all of them). A tenant this server
 * keeps no rooms of has the count its relation was seeded with, as service unread.
 */
export function tenantUnread(store, tenantId) {
  const counts = { service: 0, lineGroup: 0, system: 0, common: 0 };
  let rooms = 0;
  for (const room of store.chat.rooms) {
    if (room.tenantId !== tenantId) continue;
    rooms += 1;
    if (room.status === 'Delete') continue;
    const kind = KIND_OF_TYPE[String(room.type ?? '').toLowerCase().replace(/[^a-z]/g, '')] ?? 'common';
    counts[kind] += room.unreadCount ?? 0;
  }
  if (rooms === 0) counts.service = store.tenantById(tenantId)?.unreadCount ?? 0;
  const messageTab = counts.service + counts.lineGroup + counts.system;
  return { ...counts, messageTab, total: messageTab + counts.common };
}

/** The `unread` object of a Create pushed to `accountId` for a message in `room`. */
export function unreadOfCreate(store, accountId, room) {
  const counts = tenantUnread(store, room.tenantId);
  const account = store.accountById(accountId);
  const badge = account ? store.tenantsOf(account).reduce((sum, t) => sum + tenantUnread(store, t.id).total, 0) : 0;
  return {
    tenantId: room.tenantId,
    roomUnreadCount: room.unreadCount ?? 0,
    serviceUnreadCount: counts.service,
    lineGroupUnreadCount: counts.lineGroup,
    systemUnreadCount: counts.system,
    tenantUnreadCount: counts.total,
    badgeUnreadCount: badge,
  };
}

/** A read of the room: it has no unread messages any more. */
export function readRoom(store, room) {
  room.unreadCount = 0;
}

/** A customer's message arriving in the room: stored, counted unread, pushed to every member. */
export function receiveCustomerMessage(store, realtime, { roomId, message = {} }) {
  const room = store.chat.roomById(roomId);
  if (!room) return null;
  const list = store.chat.messagesOf(roomId);
  const sequence = (list[list.length - 1]?.sequence ?? 0) + 1;
  const record = {
    id: `${roomId}-in-${sequence}-${Date.now()}`,
    type: 'Text',
    sourceType: 'Customer',
    senderId: room.contactInfo?.id ?? `contact-${roomId}`,
    senderName: room.name ?? '',
    sendTime: Date.now(),
    sequence,
    tenantId: room.tenantId,
    content: { text: '' },
    ...message,
    roomId,
  };
  list.push(record);
  room.lastSequence = sequence;
  room.updateTime = record.sendTime;
  room.lastMessage = { type: record.type, content: record.content, sourceType: 'Customer', sendTime: record.sendTime };
  room.unreadCount = (room.unreadCount ?? 0) + 1;
  for (const account of store.accounts.filter((a) => store.isMember(a.accountId, room.tenantId))) {
    realtime.push(account.accountId, {
      name: 'Lumo.Message',
      code: 'Message',
      event: 'Create',
      tenantId: room.tenantId,
      content: { message: record, unread: unreadOfCreate(store, account.accountId, room) },
    });
  }
  return record;
}
