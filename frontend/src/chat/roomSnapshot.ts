// The statements that store a list of server rooms as one snapshot: the chat room rows, their
// rooms rows, one customer and contact per contact (its latest room) and the client links of
// service rooms. A room keeps the draft stored for it.
import type { DbRow, DbStatement } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import { flag, timeValue } from '@/sync/valueRules';
import type { ChatRoom } from './chatTypes';
import { snapshotRoomRowStatement } from './local/snapshotRoomRow';

export interface StoredDraft {
  text: string | null;
  updatedAt: number | null;
  hasDraft: boolean;
}

/** The draft columns of a `chat_rooms` row (`draft_text`, `draft_updated_at`, `has_draft`). */
export function draftFromRow(row: DbRow): StoredDraft {
  return {
    text: readText(row.draft_text) ?? null,
    updatedAt: readNumber(row.draft_updated_at) ?? null,
    hasDraft: readNumber(row.has_draft) === 1,
  };
}

const marks = (count: number) => Array.from({ length: count }, () => '?').join(', ');

function insert(verb: string, table: string, row: Record<string, unknown>): DbStatement {
  const columns = Object.keys(row);
  return {
    sql: `${verb} INTO ${table} (${columns.join(', ')}) VALUES (${marks(columns.length)})`,
    params: Object.values(row),
  };
}

const given = <T>(value: T | undefined): T | null => (value === undefined ? null : value);
const contactOf = (room: ChatRoom): string | null => room.contactId || room.customerId || null;
const trimmedOrNull = (value: string | undefined) => value?.trim() || null;
const countOrNull = (value: number | undefined) => (value ? value : null);
const lastChange = (room: ChatRoom) => timeValue(room.updateTime) ?? timeValue(room.time);

function chatRoomRow(room: ChatRoom, t: number, draft: StoredDraft | undefined) {
  return {
    id: room.id,
    name: room.name ?? '',
    contact_type: trimmedOrNull(room.contactType),
    avatar: given(room.avatar),
    avatar_bg: given(room.avatarBg),
    avatar_text: given(room.avatarText),
    customer_id: contactOf(room),
    owner_id: given(room.ownerId),
    tenant_id: given(room.tenantId),
    service_number_id: given(room.serviceNumberId),
    last_message: room.lastMessage ?? '',
    time: room.time ?? '',
    update_time: room.updateTime ?? '',
    status: room.status,
    session_status: given(room.sessionStatus),
    session_id: given(room.sessionId),
    is_transfer: flag(room.isTransfer),
    transfer_reason: given(room.transferReason),
    room_type: room.roomType,
    unread_count: Math.max(0, room.unreadCount ?? 0),
    is_pinned: flag(room.isPinned),
    is_favorite: flag(room.isFavorite),
    is_muted: flag(room.isMuted),
    is_read: room.isRead === false ? 0 : 1,
    has_draft: flag(draft ? draft.hasDraft : room.hasDraft),
    draft_text: draft?.text ?? null,
    draft_updated_at: draft?.updatedAt ?? null,
    has_failed: flag(room.hasFailed),
    is_vip: flag(room.isVip),
    message_source: room.messageSource || 'customer',
    secretary_name: given(room.secretaryName),
    member_count: countOrNull(room.memberCount),
    hidden_to_secretary: flag(room.hiddenToSecretary),
    agent_id: given(room.agentId),
    agent_name: given(room.agentName),
    service_started_at: given(room.serviceStartedAt),
    sponsor_id: given(room.sponsorId),
    business_id: given(room.businessId),
    parent_room_id: given(room.parentRoomId),
    task_info: room.taskInfo ? JSON.stringify(room.taskInfo) : null,
    updated_at: t,
    synced_at: t,
  };
}

function roomsRow(room: ChatRoom, t: number) {
  const task = room.taskInfo ?? {};
  const text = (value: unknown) => (typeof value === 'string' ? value : null);
  return {
    id: room.id,
    create_time: timeValue(room.time),
    update_time: lastChange(room),
    unread_count: Math.max(0, room.unreadCount ?? 0),
    name: given(room.name),
    type: room.roomType,
    tenant_id: given(room.tenantId),
    account_id: null,
    owner_id: given(room.ownerId),
    avatar_id: given(room.avatar),
    status: room.status,
    last_message: room.lastMessage ?? '',
    is_mute: flag(room.isMuted),
    service_number_id: given(room.serviceNumberId),
    is_transfer: flag(room.isTransfer),
    transfer_reason: given(room.transferReason),
    session_status: given(room.sessionStatus),
    session_id: given(room.sessionId),
    agent_id: given(room.agentId),
    is_owner_stop: null,
    business_id: given(room.businessId),
    business_name: text(task.name),
    business_status: text(task.status),
    business_description: text(task.description),
    business_complete_time: null,
    business_end_time: null,
    main_room_id: given(room.parentRoomId),
    weight: null,
    member_count: countOrNull(room.memberCount),
    member_ids: null,
    contact_id: contactOf(room),
    synced_at: t,
    updated_at: t,
  };
}

/** Per key, the room with the latest change; a later room of the list wins a tie. */
function latestBy(
  rooms: readonly ChatRoom[],
  keyOf: (room: ChatRoom) => string | null,
): ChatRoom[] {
  const chosen = new Map<string, ChatRoom>();
  for (const room of rooms) {
    const key = keyOf(room);
    if (!key) continue;
    const held = chosen.get(key);
    if (!held || (lastChange(room) ?? 0) >= (lastChange(held) ?? 0)) chosen.set(key, room);
  }
  return [...chosen.values()];
}

function customerRow(room: ChatRoom, contactId: string, t: number) {
  const contactTime = lastChange(room);
  return {
    id: contactId,
    name: room.name ?? '',
    avatar: given(room.avatar),
    status: given(room.customerStatus),
    phone: null,
    email: null,
    company: null,
    channels: '[]',
    tags: '[]',
    source: 'chat',
    first_contact: contactTime,
    last_contact: contactTime,
    total_conversations: 1,
    satisfaction: null,
    notes: null,
    remark_name: null,
    entry_source_id: given(room.serviceNumberId),
    updated_at: t,
    synced_at: t,
  };
}

const CONTACT_NULL_COLUMNS = [
  'age',
  'gender',
  'birthday',
  'phone',
  'email',
  'company',
  'company_address',
  'company_phone',
  'company_email',
  'company_duty',
  'company_department',
  'parent_address_book_id',
  'blood_type',
  'marital_status',
  'languages',
  'interests',
  'account_id',
  'tenant_id',
  'channel',
  'alias',
  'description',
  'business_card_id',
  'open_id',
  'favorite_item',
];
const CONTACT_KEPT_COLUMNS = [
  'create_time',
  'update_time',
  'name',
  'status',
  'service_number_id',
  'avatar_id',
  'room_id',
  'contact_type',
];

function contactStatement(room: ChatRoom, contactId: string, t: number): DbStatement {
  const row: Record<string, unknown> = {
    id: contactId,
    create_time: timeValue(room.time),
    update_time: lastChange(room),
    name: given(room.name),
    status: given(room.customerStatus),
    service_number_id: given(room.serviceNumberId),
    avatar_id: given(room.avatar),
    room_id: room.id,
    contact_type: trimmedOrNull(room.contactType),
    is_lumo_company: 0,
    is_join_lumo: 0,
    is_bind_lumo: 0,
    is_collect_info: 0,
    is_favorite: 0,
    synced_at: t,
    updated_at: t,
  };
  for (const column of CONTACT_NULL_COLUMNS) row[column] = null;
  const base = insert('INSERT', 'contacts', row);
  const updates = [
    ...CONTACT_KEPT_COLUMNS.map(
      (column) => `${column} = COALESCE(excluded.${column}, contacts.${column})`,
    ),
    'synced_at = excluded.synced_at',
    'updated_at = excluded.updated_at',
  ];
  return { ...base, sql: `${base.sql} ON CONFLICT(id) DO UPDATE SET ${updates.join(', ')}` };
}

const CLIENT_LINK_SQL = `UPDATE clients
SET chat_room_id = ?, updated_at = ?
WHERE id = ? AND service_number_id = ? AND is_deleted = 0`;

/** The snapshot batch of `rooms` at time `t`; `drafts` holds the stored drafts by room id. */
export function roomSnapshotBatch(
  rooms: readonly ChatRoom[],
  t: number,
  drafts: ReadonlyMap<string, StoredDraft> = new Map(),
): DbStatement[] {
  const statements: DbStatement[] = [];
  for (const room of rooms)
    statements.push(snapshotRoomRowStatement(chatRoomRow(room, t, drafts.get(room.id))));
  for (const room of rooms)
    statements.push(insert('INSERT OR REPLACE', 'rooms', roomsRow(room, t)));
  const perContact = latestBy(rooms, contactOf);
  for (const room of perContact)
    statements.push(
      insert('INSERT OR REPLACE', 'customers', customerRow(room, contactOf(room)!, t)),
    );
  for (const room of perContact) statements.push(contactStatement(room, contactOf(room)!, t));
  const linked = rooms.filter(
    (room) => room.roomType === 'SERVICES' && contactOf(room) && room.serviceNumberId,
  );
  for (const room of latestBy(linked, (r) => `${contactOf(r)}\u0000${r.serviceNumberId}`)) {
    statements.push({
      sql: CLIENT_LINK_SQL,
      params: [room.id, t, contactOf(room), room.serviceNumberId],
    });
  }
  return statements;
}
