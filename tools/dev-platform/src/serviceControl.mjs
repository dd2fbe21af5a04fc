// /__control/service/*: a colleague acting on a service room (any service operation as another
// account of the tenant) and the room facts a test sets (session, channels, AI switches).
import { Refusal } from './refusal.mjs';
import { chatWindowHandlers } from './handlers/chatWindows.mjs';
import { serviceHandlers } from './handlers/service.mjs';

const ROOM_FIELDS = ['sessionStatus', 'status', 'agentId', 'channels', 'appointChannel', 'useAssistAI', 'useConsultAI'];

export function handleServiceControl(path, method, input, state) {
  if (method !== 'POST') return null;
  const { store } = state;
  if (path === '/__control/service/act') {
    // { accountId, operation, request }
    const handler = { ...chatWindowHandlers, ...serviceHandlers(store.chat, store.chatHooks) }[input.operation];
    if (!handler) return { status: 400, body: { message: `unknown service operation: ${input.operation}` } };
    const session = { accountId: input.accountId, tenantId: input.tenantId ?? store.tenant.id };
    try {
      return { status: 200, body: { ok: true, data: handler({ request: input.request }, { store, session }) } };
    } catch (error) {
      if (error instanceof Refusal) return { status: 200, body: { ok: false, msg: error.message } };
      throw error;
    }
  }
  if (path === '/__control/service/room') {
    // { roomId, ...fields }
    const room = store.chat.roomById(input.roomId);
    if (!room) return { status: 404, body: { message: 'no such room' } };
    for (const field of ROOM_FIELDS) if (field in input) room[field] = input[field];
    room.updateTime = Date.now();
    return { status: 200, body: room };
  }
  return null;
}
