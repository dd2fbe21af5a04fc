// The service flow's controls and what sends may not reach:
//   POST /__control/service/end {roomId, status "Timeout" | "CustomerStop"}: the customer's open
//     session ends without an agent, as when it times out or the customer leaves; its Session
//     notice is pushed.
//   POST /__control/service/line-group-send {allow, tenantId?}: the tenant's LINE channel stops (or
//     resumes) sending into LINE groups.
//   POST /__control/service/dismiss {roomId}: a LINE group is dismissed: marked "Delete" and its
//     "Room"/"Dismiss" notice pushed.
//   POST /__control/service/hold-cards {hold}: while held, handover cards are stored but not
//     pushed (holding answers the cards held so far); releasing pushes them in order.
//   POST /__control/service/seed-customers: adds the customers of the other channels (facebook,
//     instagram, webchat, tivra) and an anonymous web-chat visitor, each with a distributed
//     service room, a label bound to 100 customers and the service number's Boss identity. The
//     default seed leaves them out, so the counts other tests rely on stay.
// `sendRefusalOf` is the check a send runs: a LINE group that was left or whose sending is off,
// and an ended Facebook service whose channel is no longer available, take no messages.
import { channelsOf as tenantChannelsOf } from './handlers/channels.mjs';
import { channelOf, channelsOf as roomChannelsOf } from './handlers/service.mjs';

const STOPPED = new Set(['AgentStop', 'Timeout', 'CustomerStop', 'RobotStop', 'NoWorkTimeStop']);
const ENDINGS = new Set(['Timeout', 'CustomerStop']);
const SEED_TIME = Date.UTC(2026, 11, 2, 8, 0, 0);
const MINUTE = 60000;
export const BOSS_IDENTITY = { id: 'identity-demo-boss', name: '示範老闆', avatarId: '', type: 'Boss', status: 'Enable' };
export const HUNDRED_LABEL_ID = 'label-hundred';
/** The customers the seed adds: [room id, name, channel, contact type]. */
export const CHANNEL_CUSTOMERS = [
  ['room-svc-facebook', 'Facebook 客戶', 'Facebook', 'Facebook'],
  ['room-svc-instagram', 'Instagram 客戶', 'Instagram', 'Instagram'],
  ['room-svc-webchat', 'WebChat 客戶', 'Webchat', 'Webchat'],
  ['room-svc-tivra', 'Tivra 客戶', 'Tivra', 'Tivra'],
  ['room-svc-visitor', '匿名訪客', 'Webchat', 'Anonymous'],
];

const isGroup = (room) => String(room.type).replace(/_/g, '').toLowerCase() === 'linegroup';
const isService = (room) => String(room.type).toLowerCase() === 'services';
const isOpen = (room) => room.sessionStatus && !STOPPED.has(room.sessionStatus) && room.status !== 'completed';

/** Held handover-card pushes, per chat data. */
const heldByChat = new WeakMap();

/** Runs `push` of the card `message` now, or later when the chat data's card pushes are held. */
export function pushCard(chat, message, push) {
  const held = heldByChat.get(chat);
  if (held) held.push({ message, push });
  else push();
}

/** Why the server refuses a message into `room`, or null. */
export function sendRefusalOf(store, room) {
  if (isGroup(room)) {
    if (room.status === 'Delete') return '已退出該 LINE 群組，無法發送訊息';
    if (tenantChannelsOf(store, room.tenantId).line?.allowLineGroupSend !== true)
      return '未開啟 LINE 群組發送，無法發送訊息';
  }
  if (isService(room) && !isOpen(room)) {
    const current = String(room.appointChannel ?? channelOf(room)).toLowerCase();
    const facebook = roomChannelsOf(room).find((entry) => String(entry.channel).toLowerCase() === 'facebook');
    if (current === 'facebook' && (!facebook || facebook.isAvailable === false))
      return '已超過 Facebook 回覆時效，無法在此渠道回覆';
  }
  return null;
}

function channelCustomerRoom([id, name, channel, contactType], index) {
  const at = SEED_TIME + index * MINUTE;
  return {
    id,
    tenantId: 'tenant-demo',
    name,
    type: 'Services',
    status: 'new_case',
    unreadCount: 1,
    serviceNumberId: 'sn-demo-boss',
    updateTime: at,
    lastSequence: 1,
    sessionStatus: 'DistributeActive',
    sessionId: `session-${id}`,
    weight: 1000 + index,
    channels: [{ channel: channel.toLowerCase(), isAvailable: true }],
    contactInfo: { id: `contact-${id}`, name, alias: [], avatarId: '', contactType, status: 'Enable', channel },
    lastMessage: {
      type: 'Text',
      content: { text: `${name} 的第一則訊息` },
      sourceType: 'Customer',
      sendTime: at,
      senderId: `contact-${id}`,
      senderName: name,
    },
  };
}

function seedCustomers(store) {
  const { chat, crm } = store;
  const added = [];
  CHANNEL_CUSTOMERS.forEach((entry, index) => {
    if (chat.roomById(entry[0])) return;
    const room = channelCustomerRoom(entry, index);
    chat.rooms.push(room);
    chat.messagesOf(room.id).push({
      id: `${room.id}-msg-1`,
      type: 'Text',
      roomId: room.id,
      sequence: 1,
      tenantId: room.tenantId,
      ...room.lastMessage,
    });
    added.push(room.id);
  });
  if (!crm.label(HUNDRED_LABEL_ID)) {
    crm.updateLabel(HUNDRED_LABEL_ID, { name: '百人標籤', color: '#2563eb' });
    for (let i = 1; i <= 100; i += 1) crm.bind(HUNDRED_LABEL_ID, `cust-${String(i + 20).padStart(3, '0')}`);
  }
  store.serviceIdentities = [BOSS_IDENTITY];
  return { rooms: added, labelId: HUNDRED_LABEL_ID, bindings: crm.liveBindingCount(HUNDRED_LABEL_ID) };
}

export function handleServiceFlowControl(path, method, input, state) {
  if (method !== 'POST') return null;
  const { store } = state;
  const { chat, chatHooks } = store;
  if (path === '/__control/service/end') {
    const room = chat.roomById(input.roomId);
    if (!room || !isService(room)) return { status: 404, body: { message: 'no such service room' } };
    if (!ENDINGS.has(input.status)) return { status: 400, body: { message: 'status is Timeout or CustomerStop' } };
    if (!isOpen(room)) return { status: 409, body: { message: 'the session is not open' } };
    Object.assign(room, {
      sessionStatus: input.status,
      status: 'completed',
      agentId: null,
      agentName: null,
      serviceStartedAt: null,
      isTransfer: false,
      sponsorId: null,
      transferReason: null,
      updateTime: Date.now(),
    });
    chatHooks.push?.sessionNotice(room, input.status);
    return { status: 200, body: room };
  }
  if (path === '/__control/service/line-group-send') {
    const line = tenantChannelsOf(store, input.tenantId ?? store.tenant.id).line;
    if (!line) return { status: 409, body: { message: 'no LINE channel' } };
    line.allowLineGroupSend = input.allow === true;
    return { status: 200, body: { allowLineGroupSend: line.allowLineGroupSend } };
  }
  if (path === '/__control/service/dismiss') {
    const room = chat.roomById(input.roomId);
    if (!room || !isGroup(room)) return { status: 404, body: { message: 'no such LINE group' } };
    room.status = 'Delete';
    room.updateTime = Date.now();
    chatHooks.push?.roomDismiss(room);
    return { status: 200, body: room };
  }
  if (path === '/__control/service/hold-cards') {
    const held = heldByChat.get(chat);
    if (input.hold === true) {
      if (!held) heldByChat.set(chat, []);
      return { status: 200, body: { held: (held ?? []).map((entry) => entry.message) } };
    }
    heldByChat.delete(chat);
    for (const { push } of held ?? []) push();
    return { status: 200, body: { released: held?.length ?? 0 } };
  }
  if (path === '/__control/service/seed-customers') return { status: 200, body: seedCustomers(store) };
  return null;
}
