// The opener a page opened from a chat room is given: the room, its members and business object.
import {
  PERSONAL_ROOM_TYPES,
  SYSTEM_ROOM_TYPES,
  type ChatRoom,
  type RoomMember,
} from '@/chat/chatTypes';
import type { PexoOpener } from '../pexoProfile';

const OPENER_TYPES: Record<string, string> = {
  ACCOUNT_PERSON: 'self',
  accountPerson: 'self',
  FRIEND: 'self',
  friend: 'self',
  PERSON: 'self',
  person: 'self',
  LUMO_SYSTEM: 'system',
  TIVRA_SYSTEM: 'system',
  SYSTEM: 'system',
  BUSINESS: 'business',
  GROUP: 'group',
  LINE_GROUP: 'group',
  DISCUSS: 'group',
  lineGroup: 'group',
  SERVICES: 'serviceRoom',
  SERVICE_MEMBER: 'serviceMember',
};

const CONTACT_LIKE: ReadonlySet<string> = new Set(['customer', 'contact', 'friend', 'visitor']);

const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value : undefined;

/** Members that stand for the room's customer side. */
export const isContactLike = (member: RoomMember): boolean =>
  CONTACT_LIKE.has((member.type ?? '').toLowerCase());

/** The opener type of a room type; an unlisted type keeps the protocol's own spelling. */
export function openerTypeOf(roomType: string | undefined): string {
  if (!roomType) return 'mainFrame';
  return Object.prototype.hasOwnProperty.call(OPENER_TYPES, roomType)
    ? OPENER_TYPES[roomType]!
    : 'unkonw';
}

/** The name a room is shown under to a mini-app. */
export function openerRoomName(room: ChatRoom): string {
  if (PERSONAL_ROOM_TYPES.has(room.roomType)) return '我的聊天室';
  if (SYSTEM_ROOM_TYPES.has(room.roomType)) return '系統聊天室';
  if (room.roomType === 'SERVICE_MEMBER') {
    const count = room.memberCount ?? room.members?.length ?? 0;
    return count > 0 ? `團隊聊天室(${count})` : '團隊聊天室';
  }
  if (room.roomType === 'BUSINESS') return nonBlank(room.taskInfo?.name) ?? room.name ?? '';
  return room.name ?? '';
}

function memberOpenIds(room: ChatRoom): string[] {
  const ids = (room.members ?? []).map(
    (member) =>
      nonBlank(member.userInfo?.openId) ??
      (isContactLike(member)
        ? (nonBlank(member.userInfo?.id) ?? nonBlank(member.memberId))
        : undefined),
  );
  return [...new Set(ids.filter((id): id is string => !!id))];
}

function roomOwnerId(room: ChatRoom): string | undefined {
  if (room.roomType !== 'SERVICES') return room.ownerId;
  const contact = (room.members ?? []).find(isContactLike);
  return (
    nonBlank(contact?.userInfo?.openId) ??
    nonBlank(contact?.userInfo?.id) ??
    nonBlank(contact?.memberId) ??
    room.customerId ??
    room.contactId ??
    room.ownerId
  );
}

export interface RoomOpenerOptions {
  /** Where in the room the page was opened: the header and panels, or a message's menu. */
  source?: 'roomToolbar' | 'message';
  message?: { id: string; type: string; text?: string };
  /** The signed-in user's id (owner and executor of the business object). */
  userId?: string;
  pexoId?: string;
}

/** The opener of a page opened from `room`. */
export function roomOpenerOf(room: ChatRoom, options: RoomOpenerOptions = {}): PexoOpener {
  const roomName = room.name ?? '';
  const members = memberOpenIds(room);
  const business = {
    businessCode: room.businessId,
    businessId: room.businessId ?? room.serviceNumberId,
    ownerId: options.userId,
    executorId: options.userId,
    customerId: room.customerId,
  };
  const opener: PexoOpener = {
    openerScene: 'Room',
    openerType: openerTypeOf(room.roomType),
    openerSource: options.source ?? 'roomToolbar',
    id: room.id,
    roomId: room.id,
    roomType: room.roomType,
    roomInfo: {
      roomName: openerRoomName(room),
      roomAvatar: room.avatar,
      roomMembers: members,
      roomOwnerId: roomOwnerId(room),
      serviceId: room.serviceNumberId,
    },
    userInfo: {
      openId: room.customerId ?? room.id,
      nickName: roomName,
      alias: roomName,
      userType: room.roomType === 'SERVICE_MEMBER' ? 'employee' : 'contact',
      image: room.avatar,
      userAvatar: room.avatar,
      avatar: room.avatar,
      tags: [],
    },
    businessObj: business,
    objectInfo: { ...business },
  };
  if (options.pexoId) opener.pexoId = options.pexoId;
  if (options.source === 'message' && options.message) {
    opener.msgId = options.message.id;
    if (options.message.type === 'text' && typeof options.message.text === 'string')
      opener.msg = options.message.text;
  }
  return opener;
}
