// What a chat window asks when it opens or activates a room: the service check of a service room
// (its session, channels and AI switches). A room may carry a `serviceCheck` object that replaces
// the answer built from its session (set through `/__control/chat/room`).
import { Refusal } from '../refusal.mjs';

function defaultCheck(room) {
  const channel = String(room.contactInfo?.contactType ?? 'line').toLowerCase();
  return {
    roomId: room.id,
    isTransfer: false,
    transferReason: null,
    useConsultAI: false,
    useAssistAI: false,
    channelActiveArray: [{ channel, isAvailable: true }],
    lastSession: {
      id: room.sessionId ?? null,
      sessionId: room.sessionId ?? null,
      customerId: room.contactInfo?.id ?? null,
      agentId: room.agentId ?? null,
      startTime: room.updateTime ?? null,
      serviceTime: 0,
      status: room.sessionStatus ?? null,
      channel,
      appointChannel: null,
    },
  };
}

export const chatWindowHandlers = {
  ServiceRoomCheck({ request }, { store, session }) {
    const room = store.chat.roomById(request?.roomId);
    if (!room || room.tenantId !== session.tenantId) throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND' });
    const answer = defaultCheck(room);
    const override = room.serviceCheck ?? {};
    return {
      ...answer,
      ...override,
      lastSession: { ...answer.lastSession, ...(override.lastSession ?? {}) },
    };
  },
};
