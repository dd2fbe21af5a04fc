// The unread counts a message Create carries and a read lowers: the room's, the tenant's (what
// TenantUnreadStatistics answers) and the account's badge (the sum over its tenants).

/** The `unread` object of a Create pushed to `accountId` for a message in `room`. */
export function unreadOfCreate(store, accountId, room) {
  const tenant = store.tenantById(room.tenantId);
  const account = store.accountById(accountId);
  const badge = account ? store.tenantsOf(account).reduce((sum, t) => sum + (t.unreadCount ?? 0), 0) : 0;
  return {
    tenantId: room.tenantId,
    roomUnreadCount: room.unreadCount ?? 0,
    serviceUnreadCount: tenant?.unreadCount ?? 0,
    tenantUnreadCount: tenant?.unreadCount ?? 0,
    badgeUnreadCount: badge,
  };
}

/** A read of the room: its unread leaves the tenant's count, then the room has none. */
export function readRoom(store, room) {
  const tenant = store.tenantById(room.tenantId);
  if (tenant) tenant.unreadCount = Math.max(0, (tenant.unreadCount ?? 0) - (room.unreadCount ?? 0));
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
  const tenant = store.tenantById(room.tenantId);
  if (tenant) tenant.unreadCount = (tenant.unreadCount ?? 0) + 1;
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
