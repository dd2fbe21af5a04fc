// Rows of the account database's room tables read as records: a `chat_rooms` row as a room, a
// `room_members` row as its member.
import type { DbRow } from '@/db/dbTypes';
import { readFlag, readNumber, readText } from '@/db/rowReaders';
import {
  normalizeRoomStatus,
  normalizeRoomType,
  normalizeSessionStatus,
  senderKindOf,
  type ChatRoom,
  type RoomMember,
  type SenderKind,
} from '../chatTypes';
import { parseObject } from '../messageContent';

const SENDER_KINDS = new Set<SenderKind>(['customer', 'secretary', 'system', 'ai', 'me']);

/** A `chat_rooms` row as a room. */
export function roomFromRow(row: DbRow): ChatRoom {
  const source = readText(row.message_source);
  const room: ChatRoom = {
    id: String(row.id),
    name: readText(row.name) ?? '',
    roomType: normalizeRoomType(row.room_type),
    status: normalizeRoomStatus(row.status),
    unreadCount: Math.max(0, readNumber(row.unread_count) ?? 0),
    isRead: readFlag(row.is_read ?? 1),
    isPinned: readFlag(row.is_pinned),
    isFavorite: readFlag(row.is_favorite),
    isMuted: readFlag(row.is_muted),
    isVip: readFlag(row.is_vip),
    hasDraft: readFlag(row.has_draft),
    hasFailed: readFlag(row.has_failed),
    hiddenToSecretary: readFlag(row.hidden_to_secretary),
    isTransfer: readFlag(row.is_transfer),
    messageSource:
      source && SENDER_KINDS.has(source as SenderKind)
        ? (source as SenderKind)
        : senderKindOf(source),
  };
  const optional: Partial<ChatRoom> = {
    bffType: readText(row.room_type),
    sessionStatus: normalizeSessionStatus(row.session_status),
    sessionId: readText(row.session_id),
    tenantId: readText(row.tenant_id),
    serviceNumberId: readText(row.service_number_id),
    customerId: readText(row.customer_id),
    contactId: readText(row.customer_id),
    ownerId: readText(row.owner_id),
    contactType: readText(row.contact_type),
    avatar: readText(row.avatar),
    avatarBg: readText(row.avatar_bg),
    avatarText: readText(row.avatar_text),
    lastMessage: readText(row.last_message),
    time: readText(row.time),
    updateTime: readText(row.update_time),
    draftText: readText(row.draft_text),
    draftUpdatedAt: readNumber(row.draft_updated_at),
    secretaryName: readText(row.secretary_name),
    memberCount: readNumber(row.member_count),
    agentId: readText(row.agent_id),
    agentName: readText(row.agent_name),
    serviceStartedAt: readNumber(row.service_started_at),
    sponsorId: readText(row.sponsor_id),
    transferReason: readText(row.transfer_reason),
    businessId: readText(row.business_id),
    parentRoomId: readText(row.parent_room_id),
    mergeTargetRoomId: readText(row.merge_target_room_id),
    taskInfo: parseObject(row.task_info) ?? undefined,
  };
  for (const [key, value] of Object.entries(optional)) {
    if (value !== undefined) (room as unknown as Record<string, unknown>)[key] = value;
  }
  return room;
}

export function memberFromRow(row: DbRow): RoomMember {
  const member: RoomMember = { id: readText(row.id), memberId: readText(row.member_id) ?? '' };
  const optional: Partial<RoomMember> = {
    type: readText(row.type),
    status: readText(row.status),
    privilege: readText(row.privilege),
    lastReadSequence: readNumber(row.last_read_sequence),
    lastReceivedSequence: readNumber(row.last_received_sequence),
    firstSequence: readNumber(row.first_sequence),
  };
  for (const [key, value] of Object.entries(optional)) {
    if (value !== undefined) (member as unknown as Record<string, unknown>)[key] = value;
  }
  const userInfo = {
    id: readText(row.user_info_id),
    openId: readText(row.user_info_open_id),
    name: readText(row.user_info_name),
    avatarId: readText(row.user_info_avatar_id),
  };
  if (Object.values(userInfo).some((value) => value !== undefined)) member.userInfo = userInfo;
  return member;
}
