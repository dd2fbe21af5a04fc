// Chat operations over the seeded rooms of the demo tenant: the four room lists (paged by weight
// or by refresh time), one room, message pages and batches, sends, read marks, retracts and the
// service operations.
import { Refusal } from '../refusal.mjs';
import { readRoom } from '../unreadCounts.mjs';
import { roomCallOf } from '../callsData.mjs';
import { sendRefusalOf } from '../serviceFlowControl.mjs';

const DEFAULT_PAGE = 15;

function tenantRooms(chat, session) {
  return chat.rooms.filter((room) => room.tenantId === session.tenantId);
}

function listItem(room) {
  const { weight: _weight, alsoDone: _alsoDone, members: _members, ...item } = room;
  return item;
}

/**
 * The room's place in the in-service list: a room that enters service without one (a robot room
 * taken over, a returning customer's new session) is weighted after every room listed so far,
 * like the platform weights its rooms, and keeps that weight for the following pages.
 */
function weightOf(chat, room) {
  if (typeof room.weight !== 'number') {
    const weights = chat.rooms.map((entry) => entry.weight).filter((w) => typeof w === 'number');
    room.weight = Math.max(0, ...weights) + 1;
  }
  return room.weight;
}

const isGroup = (room) =>
  ['group', 'linegroup', 'discuss'].includes(String(room.type).replace(/_/g, '').toLowerCase());
const isService = (room) => String(room.type).toLowerCase() === 'services';

/** Rooms after `refreshTime`, oldest first; the next cursor is the last room's update time. */
function pageByRefreshTime(rooms, request) {
  const size = request?.pageSize || DEFAULT_PAGE;
  const after = Number(request?.refreshTime) || 0;
  const sorted = rooms
    .filter((room) => room.updateTime > after)
    .sort((a, b) => a.updateTime - b.updateTime);
  const items = sorted.slice(0, size);
  return {
    totalCount: rooms.length,
    refreshTime: items.length > 0 ? items[items.length - 1].updateTime : after,
    hasNextPage: sorted.length > items.length,
    items: items.map(listItem),
  };
}

function requireRoom(chat, session, roomId) {
  const room = chat.roomById(roomId);
  if (!room || room.tenantId !== session.tenantId)
    throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND' });
  return room;
}

/** The room's latest message is now this one. */
export function becameLast(room, message) {
  room.lastSequence = message.sequence;
  room.updateTime = message.sendTime;
  room.lastMessage = {
    type: message.type,
    content: message.content,
    sourceType: message.sourceType,
    sendTime: message.sendTime,
    senderId: message.senderId,
    senderName: message.senderName,
  };
}

function messageRecord(message) {
  return { tag: null, processCard: null, ...message };
}

/** `hooks.push` (set once the socket channel is up) sends the pushes of sends and service operations. */
export function chatHandlers(chat, hooks = {}) {
  const send = (request, { store, session }, extra = {}) => {
    const room = requireRoom(chat, session, request?.roomId);
    const refusal = sendRefusalOf(store, room);
    if (refusal) throw new Refusal(refusal, { code: 'ROOM_READ_ONLY' });
    const list = chat.messagesOf(room.id);
    const sequence = (list[list.length - 1]?.sequence ?? 0) + 1;
    const account = store.accountById(session.accountId);
    const message = {
      id: request.id || `${room.id}-sent-${sequence}-${Date.now()}`,
      type: request.type ?? 'Text',
      sourceType: 'Agent',
      senderName: account?.name ?? '',
      senderId: account?.employeeId ?? session.accountId,
      accountId: session.accountId,
      sendTime: Date.now(),
      roomId: room.id,
      sequence,
      tenantId: room.tenantId,
      content: request.content ?? {},
      tag: request.tag ?? null,
      ...extra,
    };
    list.push(message);
    becameLast(room, message);
    hooks.push?.createMessage(room, message);
    return messageRecord(message);
  };

  const sessionNotice =
    (status) =>
    ({ request }, { session }) => {
      const room = requireRoom(chat, session, request?.roomId);
      hooks.push?.sessionNotice(room, status);
      return true;
    };

  return {
    WeightSyncRoomList({ request }, { session }) {
      const memberId = request?.memberId;
      const rooms = tenantRooms(chat, session).filter(
        (room) =>
          isService(room) &&
          ['AgentActive', 'DistributeActive'].includes(room.sessionStatus) &&
          (!memberId || room.agentId === memberId || room.sessionStatus === 'DistributeActive'),
      );
      const size = request?.pageSize || DEFAULT_PAGE;
      const after = Number(request?.weight) || 0;
      const sorted = rooms
        .filter((room) => weightOf(chat, room) > after)
        .sort((a, b) => a.weight - b.weight);
      const items = sorted.slice(0, size);
      return {
        weight: items.length > 0 ? items[items.length - 1].weight : after,
        hasNextPage: sorted.length > items.length,
        totalCount: rooms.length,
        items: items.map(listItem),
      };
    },
    EndRoomList({ request }, { session }) {
      const stopped = ['AgentStop', 'Timeout', 'CustomerStop', 'RobotStop', 'NoWorkTimeStop'];
      const rooms = tenantRooms(chat, session)
        .filter(
          (room) => isService(room) && (stopped.includes(room.sessionStatus) || room.alsoDone),
        )
        .map((room) => (room.alsoDone ? { ...room, ...room.alsoDone } : room));
      return pageByRefreshTime(rooms, request);
    },
    RobotRoomList({ request }, { session }) {
      return pageByRefreshTime(
        tenantRooms(chat, session).filter((room) => room.sessionStatus === 'RobotActive'),
        request,
      );
    },
    LineGroupList({ request }, { session }) {
      return pageByRefreshTime(tenantRooms(chat, session).filter(isGroup), request);
    },
    RoomItem({ request }, { store, session }) {
      const room = requireRoom(chat, session, request?.roomId);
      const members = roomMembersOf(store, room);
      return { ...listItem(room), businessId: room.businessId ?? null, members, call: roomCallOf(store, room.id) };
    },
    getLessThanSquenceMessages({ request }, { session }) {
      const room = requireRoom(chat, session, request?.roomId);
      const below = Number(request?.sequence) || Number.MAX_SAFE_INTEGER;
      const size = request?.pageSize || 100;
      const older = chat.messagesOf(room.id).filter((message) => message.sequence < below);
      const items = older.slice(-size).reverse().map(messageRecord);
      return {
        items,
        hasNextPage: older.length > items.length,
        refreshTime: 0,
      };
    },
    FindMessage({ request }, { session }) {
      const room = requireRoom(chat, session, request?.roomId);
      const found = chat.messagesOf(room.id).find((message) => message.id === request?.id);
      if (!found) throw new Refusal('訊息不存在', { code: 'MESSAGE_NOT_FOUND' });
      return messageRecord(found);
    },
    RoomsMessageBatch({ request }, { session }) {
      return (request?.roomIds ?? []).flatMap((roomId) => {
        const room = chat.roomById(roomId);
        if (!room || room.tenantId !== session.tenantId) return [];
        return [
          {
            roomId,
            items: chat.messagesOf(roomId).slice(-20).map(messageRecord),
          },
        ];
      });
    },
    SendMessage({ request }, context) {
      return send(request, context);
    },
    ReplyMessage({ request }, context) {
      return send(request, context, { nearMessageId: request?.nearMessageId });
    },
    At() {
      return true;
    },
    ReadMessage({ request }, { store, session }) {
      readRoom(store, requireRoom(chat, session, request?.roomId));
      return true;
    },
    RetractMessage({ request }, { session }) {
      const room = requireRoom(chat, session, request?.roomId);
      const list = chat.messagesOf(room.id);
      const index = list.findIndex((message) => message.id === request?.messageId);
      if (index < 0) return false;
      list[index] = {
        ...list[index],
        type: 'Event',
        content: { eventName: 'MessageRetract' },
      };
      return true;
    },
    AgentStart({ request }, context) {
      const room = requireRoom(chat, context.session, request?.roomId);
      const account = context.store.accountById(context.session.accountId);
      room.sessionStatus = 'AgentActive';
      room.agentId = account?.employeeId;
      hooks.push?.sessionNotice(room, 'AgentStart');
      return {
        id: room.sessionId,
        roomId: room.id,
        agentId: room.agentId,
        customerId: room.contactInfo?.id,
        serviceNumberId: room.serviceNumberId,
        startTime: Date.now(),
        status: 'AgentActive',
      };
    },
    AgentStop: sessionNotice('AgentStop'),
    TransferMake: sessionNotice('SessionMakeTransfer'),
    TransferRobotMake: sessionNotice('SessionTransfer'),
    TransferStart: sessionNotice('TransferStart'),
    TransferCancel: sessionNotice('TransferCancel'),
    TransferComplete: sessionNotice('TransferComplete'),
    TransferList() {
      return [];
    },
  };
}

/** A room's members: its own list, else the first two accounts. */
export function roomMembersOf(store, room) {
  return (
    room.members ??
    store.accounts.slice(0, 2).map((account) => ({
      id: `${room.id}:${account.employeeId}`,
      memberId: account.employeeId,
      type: 'User',
      status: 'Enable',
      privilege: account.accountId === 'acc-demo-owner' ? 'Owner' : 'Member',
      userInfo: { id: account.accountId, name: account.name, avatarId: '' },
    }))
  );
}
