// Seeded chat rooms and messages of the demo tenant: the basic rooms, more than one page of rooms
// in every list family, a room in both the in-service and processed lists with one session, rooms
// served by each account, a left LINE group and a room with a long history. `seedChat` can also
// seed at scale.

import { addKindMessages, kindRooms } from './chatKinds.mjs';

const TENANT = 'tenant-demo';
const SERVICE_NUMBER = 'sn-demo-boss';
const BASE_TIME = Date.UTC(2026, 11, 1, 8, 0, 0);
const MINUTE = 60000;

export const OWNER_EMPLOYEE = 'emp-demo-owner';
export const AGENT_EMPLOYEE = 'emp-demo-agent';
export const LONG_HISTORY_ROOM = 'room-svc-history';
export const BOTH_LISTS_ROOM = 'room-svc-both';

export function serviceRoom(id, name, index, fields = {}) {
  return {
    id,
    tenantId: TENANT,
    name,
    type: 'Services',
    status: 'serving',
    unreadCount: 0,
    serviceNumberId: SERVICE_NUMBER,
    updateTime: BASE_TIME + index * MINUTE,
    lastSequence: 1,
    contactInfo: {
      id: `contact-${id}`,
      name,
      alias: [],
      avatarId: '',
      contactType: 'Line',
      status: 'Enable',
    },
    lastMessage: {
      type: 'Text',
      content: { text: `${name} 的最新訊息` },
      sourceType: 'Customer',
      sendTime: BASE_TIME + index * MINUTE,
      senderId: `contact-${id}`,
      senderName: name,
    },
    ...fields,
  };
}

function basicRoom(id, type, name, index) {
  return {
    id,
    tenantId: TENANT,
    name,
    type,
    status: 'my_chat_room',
    unreadCount: 0,
    serviceNumberId: SERVICE_NUMBER,
    updateTime: BASE_TIME + index * MINUTE,
    lastSequence: 0,
  };
}

const pad = (n) => String(n).padStart(2, '0');

/** Rooms of the demo tenant; `scale` multiplies the rooms of every family. */
export function seedRooms({ perFamily = 18 } = {}) {
  const rooms = [
    basicRoom('room-demo-owner-person', 'my_chat_room', '我的聊天室', 1),
    basicRoom('room-demo-agent-person', 'my_chat_room', '我的聊天室', 2),
    basicRoom('room-demo-system', 'system_chat_room', '系統聊天室', 3),
    basicRoom('room-demo-members', 'service_member', '團隊聊天室', 4),
  ];
  let index = 10;
  for (let i = 1; i <= perFamily; i += 1) {
    // in service: alternately served by the owner and the agent, every third one distributing
    const distributing = i % 3 === 0;
    const agentId = distributing ? undefined : i % 2 === 0 ? OWNER_EMPLOYEE : AGENT_EMPLOYEE;
    rooms.push(
      serviceRoom(`room-svc-active-${pad(i)}`, `服務客戶 ${pad(i)}`, (index += 1), {
        sessionStatus: distributing ? 'DistributeActive' : 'AgentActive',
        sessionId: `session-active-${i}`,
        agentId,
        weight: i * 10,
        unreadCount: i % 4 === 0 ? i : 0,
      }),
    );
  }
  for (let i = 1; i <= perFamily; i += 1) {
    rooms.push(
      serviceRoom(`room-svc-done-${pad(i)}`, `已處理客戶 ${pad(i)}`, (index += 1), {
        status: 'completed',
        sessionStatus: i % 2 === 0 ? 'AgentStop' : 'Timeout',
        sessionId: `session-done-${i}`,
      }),
    );
  }
  for (let i = 1; i <= perFamily; i += 1) {
    rooms.push(
      serviceRoom(`room-svc-robot-${pad(i)}`, `機器人客戶 ${pad(i)}`, (index += 1), {
        status: 'robot_serving',
        sessionStatus: 'RobotActive',
        sessionId: `session-robot-${i}`,
      }),
    );
  }
  for (let i = 1; i <= perFamily; i += 1) {
    rooms.push({
      id: `room-group-${pad(i)}`,
      tenantId: TENANT,
      name: `LINE 群組 ${pad(i)}`,
      type: 'LINE_GROUP',
      status: i === 1 ? 'Delete' : 'serving',
      unreadCount: i % 5 === 0 ? 2 : 0,
      serviceNumberId: SERVICE_NUMBER,
      updateTime: BASE_TIME + (index += 1) * MINUTE,
      memberCount: 3,
    });
  }
  // one session listed as in service and as processed: the processed copy has stopped
  rooms.push(
    serviceRoom(BOTH_LISTS_ROOM, '兩邊都有的客戶', (index += 1), {
      sessionStatus: 'AgentActive',
      sessionId: 'session-both',
      agentId: AGENT_EMPLOYEE,
      weight: 5,
      // its processed copy is the oldest, so it is on the first processed page
      alsoDone: {
        status: 'completed',
        sessionStatus: 'AgentStop',
        updateTime: BASE_TIME,
      },
    }),
    serviceRoom(LONG_HISTORY_ROOM, '長歷史客戶', (index += 1), {
      sessionStatus: 'AgentActive',
      sessionId: 'session-history',
      agentId: AGENT_EMPLOYEE,
      weight: 1,
      lastSequence: 120,
    }),
  );
  return rooms;
}

export function seedMessages(rooms) {
  const messages = new Map();
  for (const room of rooms) {
    const list = [];
    const count = room.id === LONG_HISTORY_ROOM ? 120 : room.type === 'Services' ? 1 : 0;
    for (let seq = 1; seq <= count; seq += 1) {
      list.push({
        id: `${room.id}-msg-${seq}`,
        type: 'Text',
        sourceType: seq % 2 === 0 ? 'Agent' : 'Customer',
        senderName: seq % 2 === 0 ? '示範秘書' : room.name,
        senderId: seq % 2 === 0 ? AGENT_EMPLOYEE : `contact-${room.id}`,
        sendTime: BASE_TIME + seq * 1000,
        roomId: room.id,
        sequence: seq,
        tenantId: TENANT,
        content: {
          text: count === 1 ? `${room.name} 的最新訊息` : `第 ${seq} 則訊息`,
        },
      });
    }
    messages.set(room.id, list);
  }
  return messages;
}

export function createChatData() {
  let rooms = seedRooms();
  let messages = seedMessages(rooms);
  /** Rooms kept elsewhere (task rooms): { roomById(id), messagesOf(id) }, null when unknown. */
  let linked = null;
  return {
    link(source) {
      linked = source;
    },
    get rooms() {
      return rooms;
    },
    messagesOf(roomId) {
      const kept = linked?.messagesOf(roomId);
      if (kept) return kept;
      if (!messages.has(roomId)) messages.set(roomId, []);
      return messages.get(roomId);
    },
    roomById(id) {
      return rooms.find((room) => room.id === id) ?? linked?.roomById(id) ?? null;
    },
    /**
     * Replaces the seed: `perFamily` rooms in each family, `historyMessages` in the long room,
     * and with `kinds` the rooms showing every kind of message.
     */
    reseed({ perFamily = 18, historyMessages = 120, kinds = false } = {}) {
      rooms = seedRooms({ perFamily });
      if (kinds) rooms.push(...kindRooms(BASE_TIME));
      messages = seedMessages(rooms);
      if (kinds) addKindMessages(rooms, messages);
      const history = messages.get(LONG_HISTORY_ROOM);
      for (let seq = history.length + 1; seq <= historyMessages; seq += 1) {
        history.push({
          ...history[0],
          id: `${LONG_HISTORY_ROOM}-msg-${seq}`,
          sequence: seq,
          sendTime: BASE_TIME + seq * 1000,
          content: { text: `第 ${seq} 則訊息` },
        });
      }
      return { rooms: rooms.length };
    },
  };
}
