// What a chat window asks when it opens or activates a room: the service check of a service room
// (its session, handover, channels and AI switches, as the session machine keeps them). A room may carry a `serviceCheck` object that replaces
// the answer built from its session (set through `/__control/chat/room`).
import { Refusal } from '../refusal.mjs';
import { serviceCheckOf } from './service.mjs';

export const chatWindowHandlers = {
  ServiceRoomCheck({ request }, { store, session }) {
    const room = store.chat.roomById(request?.roomId);
    if (!room || room.tenantId !== session.tenantId) throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND' });
    const answer = serviceCheckOf(room);
    const override = room.serviceCheck ?? {};
    return {
      ...answer,
      ...override,
      lastSession: { ...answer.lastSession, ...(override.lastSession ?? {}) },
    };
  },
};
