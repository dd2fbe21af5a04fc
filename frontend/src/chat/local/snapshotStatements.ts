// The statements that store one room snapshot: its `chat_rooms` and `rooms` rows, with the draft
// stored for it kept, and its members when the snapshot lists them.
import type { DbRow, DbStatement } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import type { ChatRoom } from '../chatTypes';
import { snapshotRoomRowStatement } from './snapshotRoomRow';

const marks = (count: number) => Array.from({ length: count }, () => '?').join(', ');

const msOf = (value: unknown): number | null => {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim()) {
    const numeric = Number(value);
    if (Number.isFinite(numeric)) return numeric;
    const parsed = Date.parse(value);
    return Number.isNaN(parsed) ? null : parsed;
  }
  return null;
};

/** The statements of a room snapshot; `stored` is the room's stored draft row, if any. */
export function roomSnapshotStatementsWith(
  room: ChatRoom,
  stored: DbRow | undefined,
): DbStatement[] {
  const draftText = readText(stored?.draft_text) ?? room.draftText ?? null;
  const draftAt = readNumber(stored?.draft_updated_at) ?? room.draftUpdatedAt ?? null;
  const now = Date.now();
  const customer = room.contactId || room.customerId || null;
  const chatRoom: Record<string, unknown> = {
    id: room.id,
    name: room.name ?? '',
    contact_type: room.contactType ?? null,
    avatar: room.avatar ?? null,
    avatar_bg: room.avatarBg ?? null,
    avatar_text: room.avatarText ?? null,
    customer_id: customer,
    owner_id: room.ownerId ?? null,
    tenant_id: room.tenantId ?? null,
    service_number_id: room.serviceNumberId ?? null,
    last_message: room.lastMessage ?? null,
    last_message_id: null,
    time: room.time ?? null,
    update_time: room.updateTime ?? null,
    status: room.status,
    session_status: room.sessionStatus ?? null,
    session_id: room.sessionId ?? null,
    sponsor_id: room.sponsorId ?? null,
    is_transfer: room.isTransfer ? 1 : 0,
    transfer_reason: room.transferReason ?? null,
    room_type: room.roomType,
    unread_count: Math.max(0, room.unreadCount ?? 0),
    is_pinned: room.isPinned ? 1 : 0,
    is_favorite: room.isFavorite ? 1 : 0,
    is_muted: room.isMuted ? 1 : 0,
    is_read: room.isRead === false ? 0 : 1,
    has_draft: draftText ? 1 : 0,
    draft_text: draftText,
    draft_updated_at: draftText ? draftAt : null,
    has_failed: room.hasFailed ? 1 : 0,
    is_vip: room.isVip ? 1 : 0,
    message_source: room.messageSource ?? 'customer',
    secretary_name: room.secretaryName ?? null,
    member_count: room.memberCount ?? null,
    hidden_to_secretary: room.hiddenToSecretary ? 1 : 0,
    agent_id: room.agentId ?? null,
    agent_name: room.agentName ?? null,
    service_started_at: room.serviceStartedAt ?? null,
    business_id: room.businessId ?? null,
    parent_room_id: room.parentRoomId ?? null,
    merge_target_room_id: room.mergeTargetRoomId ?? null,
    task_info: room.taskInfo ? JSON.stringify(room.taskInfo) : null,
    updated_at: now,
    synced_at: now,
  };
  const task = room.taskInfo ?? {};
  const roomsRow: Record<string, unknown> = {
    id: room.id,
    update_time: msOf(room.updateTime),
    unread_count: Math.max(0, room.unreadCount ?? 0),
    name: room.name ?? null,
    type: room.bffType ?? room.roomType,
    tenant_id: room.tenantId ?? null,
    owner_id: room.ownerId ?? null,
    avatar_id: room.avatar ?? null,
    status: room.status,
    last_message: room.lastMessage ?? null,
    is_mute: room.isMuted ? 1 : 0,
    service_number_id: room.serviceNumberId ?? null,
    is_transfer: room.isTransfer ? 1 : 0,
    transfer_reason: room.transferReason ?? null,
    session_status: room.sessionStatus ?? null,
    session_id: room.sessionId ?? null,
    agent_id: room.agentId ?? null,
    business_id: room.businessId ?? null,
    business_name: readText(task.name) ?? null,
    business_status: readText(task.status) ?? null,
    business_description: readText(task.description) ?? null,
    member_count: room.memberCount ?? null,
    contact_id: customer,
    updated_at: now,
    synced_at: now,
  };
  const insert = (table: string, row: Record<string, unknown>): DbStatement => ({
    sql: `INSERT OR REPLACE INTO ${table} (${Object.keys(row).join(', ')}) VALUES (${marks(Object.keys(row).length)})`,
    params: Object.values(row),
  });
  const statements = [snapshotRoomRowStatement(chatRoom), insert('rooms', roomsRow)];
  if (room.members && room.members.length > 0) {
    statements.push({ sql: 'DELETE FROM room_members WHERE room_id = ?', params: [room.id] });
    for (const member of room.members) {
      statements.push(
        insert('room_members', {
          id: member.id || `${room.id}:${member.memberId}`,
          update_time: now,
          member_id: member.memberId,
          open_id: member.userInfo?.openId ?? null,
          type: member.type ?? null,
          room_id: room.id,
          room_type: room.roomType,
          tenant_id: room.tenantId ?? null,
          status: member.status ?? null,
          privilege: member.privilege ?? null,
          last_received_sequence: member.lastReceivedSequence ?? null,
          last_read_sequence: member.lastReadSequence ?? null,
          first_sequence: member.firstSequence ?? null,
          service_number_id: room.serviceNumberId ?? null,
          user_info_id: member.userInfo?.id ?? null,
          user_info_open_id: member.userInfo?.openId ?? null,
          user_info_name: member.userInfo?.name ?? null,
          user_info_avatar_id: member.userInfo?.avatarId ?? null,
        }),
      );
    }
  }
  return statements;
}
