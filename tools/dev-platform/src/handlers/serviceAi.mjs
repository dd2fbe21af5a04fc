// The AI tools of service sessions. "AiAssistMessages" answers a session's suggestions, and
// POST /__control/service/suggestion {roomId, text, id?, withoutId?, withoutSession?} keeps one
// and pushes its "AIAssist"/"AIMessage" notice to the tenant's accounts. The consult is one
// conversation per service room with the robot: each "ConsultRobotSend" keeps the agent's text
// and pushes the robot's reply as a "Consult"/"RobotMessage" notice to the sender; a text
// containing "[fail]" is refused.
import { Refusal } from '../refusal.mjs';

const suggestionsOf = (room) => (room.aiSuggestions ??= []);
let consultSequence = 0;

function serviceRoomOf(store, session, roomId) {
  const room = store.chat.roomById(String(roomId ?? ''));
  if (!room || room.tenantId !== session.tenantId || String(room.type).toLowerCase() !== 'services')
    throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND' });
  return room;
}

function consultOf(room) {
  room.consult ??= { id: `consult-${room.id}`, messages: [] };
  return room.consult;
}

export const serviceAiHandlers = {
  AiAssistMessages({ request }, { store, session }) {
    const sessionId = String(request?.sessionId ?? '');
    const room = store.chat.rooms.find((entry) => entry.tenantId === session.tenantId && entry.sessionId === sessionId);
    return room ? suggestionsOf(room) : [];
  },

  ConsultRobotStart({ request }, { store, session }) {
    const room = serviceRoomOf(store, session, request?.srcRoomId);
    if (!room.useConsultAI) throw new Refusal('該聊天室未開啟 AI 諮詢', { code: 'CONSULT_OFF' });
    return { id: consultOf(room).id };
  },

  ConsultRobotMessages({ request }, { store, session }) {
    const room = store.chat.rooms.find(
      (entry) => entry.tenantId === session.tenantId && entry.consult?.id === request?.consultId,
    );
    return room ? room.consult.messages : [];
  },

  ConsultRobotSend({ request }, { store, session, realtime }) {
    const room = serviceRoomOf(store, session, request?.srcRoomId);
    const consult = consultOf(room);
    const text = String(request?.content?.text ?? '');
    if (!text.trim()) throw new Refusal('諮詢內容不能為空', { code: 'EMPTY_CONSULT' });
    if (text.includes('[fail]')) throw new Refusal('AI 諮詢暫時無法回覆', { code: 'CONSULT_FAILED' });
    const account = store.accountById(session.accountId);
    const now = Date.now();
    consultSequence += 1;
    consult.messages.push({
      id: `consult-msg-${consultSequence}`,
      messageId: `consult-msg-${consultSequence}`,
      content: { text },
      sendTime: now,
      senderId: account?.employeeId ?? session.accountId,
      senderName: account?.name ?? '',
      sourceType: 'Agent',
      roomId: room.id,
    });
    consultSequence += 1;
    const reply = {
      id: `consult-msg-${consultSequence}`,
      messageId: `consult-msg-${consultSequence}`,
      content: { text: `關於「${text}」：建議先確認客戶的訂單編號。` },
      sendTime: now + 1,
      senderId: 'consult-robot',
      senderName: 'AI',
      sourceType: 'Robot',
      roomId: room.id,
    };
    consult.messages.push(reply);
    realtime?.push(session.accountId, {
      name: 'Lumo.Notice',
      code: 'Consult',
      event: 'RobotMessage',
      tenantId: room.tenantId,
      content: { ...reply, consultId: consult.id },
    });
    return true;
  },
};

let sequence = 0;

export function handleServiceAiControl(path, method, input, state) {
  if (method !== 'POST' || path !== '/__control/service/suggestion') return null;
  const { store, realtime } = state;
  const room = store.chat.roomById(input.roomId);
  if (!room) return { status: 404, body: { message: 'no such room' } };
  sequence += 1;
  const suggestion = {
    id: input.id ?? `suggestion-${room.id}-${sequence}`,
    content: { text: String(input.text ?? '') },
    sendTime: input.sendTime ?? Date.now(),
    senderId: 'ai-assist',
    senderName: 'AI',
    sessionId: room.sessionId,
  };
  suggestionsOf(room).push(suggestion);
  const content = { ...suggestion, roomId: room.id };
  if (input.withoutId) delete content.id;
  if (input.withoutSession) delete content.sessionId;
  for (const account of store.accounts.filter((entry) => store.isMember(entry.accountId, room.tenantId)))
    realtime.push(account.accountId, { name: 'Lumo.Notice', code: 'AIAssist', event: 'AIMessage', tenantId: room.tenantId, content });
  return { status: 200, body: suggestion };
}
