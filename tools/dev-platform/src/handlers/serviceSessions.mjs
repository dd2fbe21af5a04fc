// Customers starting service sessions, and the team room's handover cards.
// POST /__control/customer/message {customerId, text, route "distribute" | "robot"}: the customer
// of a service room (by its contact id, or the room id) writes. Without an open session a new one
// starts, distributed to the team or served by the robot, and its "Session" notice is pushed; then
// the message itself is pushed.
// `postHandoverCard` puts the "Process" card of a started handover into the team room: its
// "EXECUTE_CARD_ACTION" accepts it for anyone but the sponsor.
import { becameLast } from './chat.mjs';
import { pushCard } from '../serviceFlowControl.mjs';

const STOPPED = new Set(['AgentStop', 'Timeout', 'CustomerStop', 'RobotStop', 'NoWorkTimeStop']);
export const TEAM_ROOM_ID = 'room-demo-members';
let sessions = 0;

const isOpen = (room) => room.sessionStatus && !STOPPED.has(room.sessionStatus) && room.status !== 'completed';

function append(chat, hooks, room, fields, push = (_message, run) => run()) {
  const list = chat.messagesOf(room.id);
  const sequence = (list[list.length - 1]?.sequence ?? 0) + 1;
  const message = {
    id: `${room.id}-${fields.sourceType.toLowerCase()}-${sequence}-${Date.now()}`,
    type: 'Text',
    sendTime: Date.now(),
    roomId: room.id,
    sequence,
    tenantId: room.tenantId,
    tag: null,
    processCard: null,
    ...fields,
  };
  list.push(message);
  becameLast(room, message);
  push(message, () => hooks.push?.createMessage(room, message));
  return message;
}

export function postHandoverCard(chat, hooks, room, sponsor) {
  const team = chat.roomById(TEAM_ROOM_ID);
  if (!team) return null;
  const processCardId = `card-${room.id}-${Date.now()}`;
  const card = {
    event: 'TransferStart',
    status: 'Start',
    roomId: room.id,
    roomName: room.name,
    sponsorId: sponsor.id,
    sponsorName: sponsor.name,
    reason: room.transferReason,
    actions: [
      {
        code: 'EXECUTE_CARD_ACTION',
        title: '接續',
        postbackData: JSON.stringify({ roomId: room.id, processCardId }),
        privateData: { visibilityType: 'ExcludeEmployees', employeeIds: [sponsor.id] },
      },
    ],
  };
  const fields = {
    type: 'Template',
    sourceType: 'System',
    senderId: 'system',
    senderName: '',
    content: { type: 'Process', text: JSON.stringify(card) },
  };
  // a test can hold the card's push back (serviceFlowControl.mjs)
  return append(chat, hooks, team, fields, (message, run) => pushCard(chat, message, run));
}

/**
 * The team room's open handover card of `roomId` takes its outcome (`fields`: status, acceptorId,
 * displayStatus...). The stored message is replaced, not changed, so a push still waiting carries
 * the card as it was posted.
 */
export function settleHandoverCard(chat, roomId, fields) {
  const list = chat.messagesOf(TEAM_ROOM_ID);
  for (let index = list.length - 1; index >= 0; index -= 1) {
    const message = list[index];
    if (message.content?.type !== 'Process') continue;
    let card;
    try {
      card = JSON.parse(message.content.text);
    } catch {
      continue;
    }
    if (card.roomId !== roomId || card.status !== 'Start') continue;
    list[index] = { ...message, content: { ...message.content, text: JSON.stringify({ ...card, ...fields }) } };
    return list[index];
  }
  return null;
}

export function handleCustomerControl(path, method, input, state) {
  if (method !== 'POST' || path !== '/__control/customer/message') return null;
  const { chat, chatHooks } = state.store;
  const room = chat.rooms.find(
    (entry) =>
      String(entry.type).toLowerCase() === 'services' &&
      (entry.contactInfo?.id === input.customerId || entry.id === input.customerId),
  );
  if (!room) return { status: 404, body: { message: `no service room of ${input.customerId}` } };
  const route = input.route === 'robot' ? 'robot' : 'distribute';
  let started = false;
  if (!isOpen(room)) {
    sessions += 1;
    started = true;
    Object.assign(room, {
      sessionId: `session-${room.id}-${sessions}`,
      sessionStatus: route === 'robot' ? 'RobotActive' : 'DistributeActive',
      status: route === 'robot' ? 'robot_serving' : 'new_case',
      agentId: null,
      agentName: null,
      serviceStartedAt: null,
      isTransfer: false,
      sponsorId: null,
      transferReason: null,
    });
    chatHooks.push?.sessionNotice(room, room.sessionStatus);
  }
  const message = append(chat, chatHooks, room, {
    sourceType: 'Customer',
    senderId: room.contactInfo?.id ?? `contact-${room.id}`,
    senderName: room.contactInfo?.name ?? room.name,
    content: { text: String(input.text ?? '') },
  });
  return { status: 200, body: { started, sessionId: room.sessionId, sessionStatus: room.sessionStatus, message } };
}
