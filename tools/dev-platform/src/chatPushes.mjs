// The pushes chat operations cause: a send pushes a "Lumo.Message" Create to every account of
// the room's tenant, a service operation a "Lumo.Notice" Session notice, a dismissed group a
// "Room"/"Dismiss" notice.

import { unreadOfCreate } from './unreadCounts.mjs';

function tenantAccounts(store, tenantId) {
  return store.accounts.filter((account) => store.isMember(account.accountId, tenantId));
}

export function chatPushes(store, realtime) {
  const pushAll = (tenantId, payload) => {
    for (const account of tenantAccounts(store, tenantId)) realtime.push(account.accountId, payload);
  };
  return {
    createMessage(room, message) {
      for (const account of tenantAccounts(store, room.tenantId)) {
        realtime.push(account.accountId, {
          name: 'Lumo.Message',
          code: 'Message',
          event: 'Create',
          tenantId: room.tenantId,
          content: { message, unread: unreadOfCreate(store, account.accountId, room) },
        });
      }
    },
    roomDismiss(room) {
      pushAll(room.tenantId, {
        name: 'Lumo.Notice',
        code: 'Room',
        event: 'Dismiss',
        tenantId: room.tenantId,
        content: { roomId: room.id },
      });
    },
    sessionNotice(room, status) {
      pushAll(room.tenantId, {
        name: 'Lumo.Notice',
        code: 'Session',
        event: status,
        tenantId: room.tenantId,
        content: {
          roomId: room.id,
          status,
          sessionId: room.sessionId,
          agentId: room.agentId,
          agentName: room.agentName ?? null,
          sponsorId: room.sponsorId ?? null,
          reason: room.transferReason ?? null,
        },
      });
    },
  };
}
