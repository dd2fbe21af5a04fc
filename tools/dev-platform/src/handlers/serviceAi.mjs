// The AI suggestions of service sessions: "AiAssistMessages" answers a session's suggestions, and
// POST /__control/service/suggestion {roomId, text, id?, withoutId?, withoutSession?} keeps one
// and pushes its "AIAssist"/"AIMessage" notice to the tenant's accounts.
const suggestionsOf = (room) => (room.aiSuggestions ??= []);

export const serviceAiHandlers = {
  AiAssistMessages({ request }, { store, session }) {
    const sessionId = String(request?.sessionId ?? '');
    const room = store.chat.rooms.find((entry) => entry.tenantId === session.tenantId && entry.sessionId === sessionId);
    return room ? suggestionsOf(room) : [];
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
