// The local side of the chat repository: room lists, LINE-group keyset pages, CRM flags, room
// state, drafts, previews, tenant unread snapshots and room snapshots in the account database.
import { getDbClient } from '@/db/dbLayer';
import type { DbClient, DbRow, DbStatement } from '@/db/dbTypes';
import { readFlag, readNumber, readText } from '@/db/rowReaders';
import { createLogger } from '@/lib/logger';
import {
  BASIC_ROOM_TYPES,
  normalizeRoomStatus,
  normalizeRoomType,
  normalizeSessionStatus,
  senderKindOf,
  type ChatMessage,
  type ChatRoom,
  type RoomMember,
  type SenderKind,
} from './chatTypes';
import { currentServiceNumberId, currentTenantId } from './chatScope';
import { parseObject } from './messageContent';
import { roomPreviewOf } from './messages/previews';
import { draftFromRow, roomSnapshotBatch } from './roomSnapshot';

const log = createLogger('SqliteChatRepository');

const marks = (count: number) => Array.from({ length: count }, () => '?').join(', ');

export const LINE_GROUP_TYPE_CLAUSE =
  "LOWER(REPLACE(COALESCE(room_type, ''), '_', '')) IN ('group', 'linegroup', 'discuss')";
const SORT_TIME = "COALESCE(NULLIF(update_time, ''), NULLIF(time, ''), '')";
const LEFT_RANK = "CASE WHEN status = 'Delete' THEN 1 ELSE 0 END";
const STOPPED_OR_ROBOT = [
  'RobotActive',
  'AgentStop',
  'RobotStop',
  'CustomerStop',
  'Timeout',
  'NoWorkTimeStop',
];

function lineGroupFilter(): { sql: string; params: unknown[] } {
  return {
    sql: `${LINE_GROUP_TYPE_CLAUSE} AND COALESCE(is_deleted, 0) = 0 AND (tenant_id IS NULL OR tenant_id = ?) AND (service_number_id IS NULL OR service_number_id = ?)`,
    params: [currentTenantId(), currentServiceNumberId()],
  };
}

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

function memberFromRow(row: DbRow): RoomMember {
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

export interface LineGroupCursor {
  updateTime?: string;
  time?: string;
  id: string;
  status?: string;
}

export interface RoomStateChanges {
  status?: string;
  sessionStatus?: string | null;
  sessionId?: string | null;
  sponsorId?: string | null;
  agentId?: string | null;
  agentName?: string | null;
  customerId?: string | null;
  serviceStartedAt?: number | null;
  isTransfer?: boolean;
  transferReason?: string | null;
}

const CHAT_ROOM_STATE_COLUMNS: Array<[keyof RoomStateChanges, string]> = [
  ['status', 'status'],
  ['sessionStatus', 'session_status'],
  ['sessionId', 'session_id'],
  ['sponsorId', 'sponsor_id'],
  ['agentId', 'agent_id'],
  ['agentName', 'agent_name'],
  ['customerId', 'customer_id'],
  ['serviceStartedAt', 'service_started_at'],
  ['isTransfer', 'is_transfer'],
  ['transferReason', 'transfer_reason'],
];
const ROOMS_STATE_COLUMNS: Array<[keyof RoomStateChanges, string]> = [
  ['status', 'status'],
  ['sessionStatus', 'session_status'],
  ['sessionId', 'session_id'],
  ['agentId', 'agent_id'],
  ['customerId', 'contact_id'],
  ['isTransfer', 'is_transfer'],
  ['transferReason', 'transfer_reason'],
];

function updateOf(
  table: string,
  columns: Array<[keyof RoomStateChanges, string]>,
  roomId: string,
  changes: RoomStateChanges,
): DbStatement | null {
  const present = columns.filter(([key]) => key in changes);
  if (present.length === 0) return null;
  return {
    sql: `UPDATE ${table} SET ${present.map(([, column]) => `${column} = ?`).join(', ')} WHERE id = ?`,
    params: [
      ...present.map(([key]) => {
        const value = changes[key];
        if (key === 'isTransfer') return value ? 1 : 0;
        return value ?? null;
      }),
      roomId,
    ],
  };
}

const isoOf = (ms: number) => new Date(Number.isFinite(ms) ? ms : Date.now()).toISOString();

/** The updates of a room's service state, `chat_rooms` first, then `rooms`. */
export function roomStateStatements(roomId: string, changes: RoomStateChanges): DbStatement[] {
  return [
    updateOf('chat_rooms', CHAT_ROOM_STATE_COLUMNS, roomId, changes),
    updateOf('rooms', ROOMS_STATE_COLUMNS, roomId, changes),
  ].filter((statement): statement is DbStatement => statement !== null);
}

/** The unread count a message leaves on its room: none for our own side, else the given one, else one more. */
function incomingUnreadOf(message: ChatMessage, unread?: number) {
  const own = message.sender === 'me';
  const agent = message.sender === 'agent' || message.sender === 'secretary';
  const given =
    typeof unread === 'number' && Number.isFinite(unread) ? Math.max(0, Math.floor(unread)) : null;
  // counted on from the stored count: the one case that depends on what was there before
  const countsOn = !own && !agent && given === null;
  const unreadSql = own || agent ? '0' : countsOn ? 'COALESCE(unread_count, 0) + 1' : '?';
  return { own, given, countsOn, unreadSql };
}

/**
 * Whether the room row statement of the message sets every column that any such statement sets
 * (the preview, its time and source, an unread count not counted on from the stored one, the
 * read flag): the statements of earlier messages of the room then leave nothing behind it.
 */
export function setsWholeRoomPreview(
  message: ChatMessage,
  unread?: number,
  keepPreview = false,
): boolean {
  return !keepPreview && !incomingUnreadOf(message, unread).countsOn;
}

/**
 * A message's room row after it arrived: unread state, and unless `keepPreview` (events that
 * leave the preview as it was) the preview, its time and source.
 */
export function incomingRoomPreviewStatement(
  message: ChatMessage,
  unread?: number,
  keepPreview = false,
): DbStatement {
  const { own, given, unreadSql } = incomingUnreadOf(message, unread);
  const isRead = own ? 1 : given !== null ? (given > 0 ? 0 : 1) : 0;
  const time = isoOf(message.createdAt);
  const unreadParams = unreadSql === '?' ? [given] : [];
  if (keepPreview) {
    return {
      sql: `UPDATE chat_rooms SET unread_count = ${unreadSql}, is_read = ? WHERE id = ?`,
      params: [...unreadParams, isRead, message.roomId],
    };
  }
  return {
    sql: `UPDATE chat_rooms SET last_message = ?, update_time = ?, time = ?, message_source = ?, unread_count = ${unreadSql}, is_read = ? WHERE id = ?`,
    params: [
      previewOf(message),
      time,
      time,
      message.sender,
      ...unreadParams,
      isRead,
      message.roomId,
    ],
  };
}

/** The tenant's unread count in `tenant_relations` and, for the current tenant, in the stored session. */
export function tenantUnreadStatements(
  accountId: string,
  tenantId: string,
  unreadCount: number,
  currentTenantInfo?: Record<string, unknown> | null,
): DbStatement[] {
  const statements: DbStatement[] = [
    {
      sql: 'UPDATE tenant_relations SET unread_count = ? WHERE account_id = ? AND id = ?',
      params: [unreadCount, accountId, tenantId],
    },
  ];
  if (currentTenantInfo && tenantId === currentTenantId()) {
    statements.push({
      sql: 'UPDATE auth_sessions SET current_tenant_info = ? WHERE account_id = ?',
      params: [JSON.stringify({ ...currentTenantInfo, unreadCount }), accountId],
    });
  }
  return statements;
}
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

/** The preview stored with the room for a message. */
export const previewOf = (message: ChatMessage): string => roomPreviewOf(message);

export class SqliteChatRepository {
  constructor(private readonly db: () => Promise<DbClient> = () => getDbClient()) {}

  private async withMembers(db: DbClient, rooms: ChatRoom[]): Promise<ChatRoom[]> {
    if (rooms.length === 0) return rooms;
    const ids = rooms.map((room) => room.id);
    const rows = await db.query(
      `SELECT id, member_id, open_id, type, room_id, account_id, tenant_id, service_number_id, status, privilege, last_received_sequence, last_read_sequence, first_sequence, user_info_id, user_info_open_id, user_info_name, user_info_avatar_id FROM room_members WHERE room_id IN (${marks(ids.length)})`,
      ids,
    );
    const byRoom = new Map<string, RoomMember[]>();
    for (const row of rows) {
      const member = memberFromRow(row);
      if (!member.memberId) continue;
      const list = byRoom.get(String(row.room_id)) ?? [];
      list.push(member);
      byRoom.set(String(row.room_id), list);
    }
    return rooms.map((room) =>
      byRoom.has(room.id) ? { ...room, members: byRoom.get(room.id) } : room,
    );
  }

  private async listWhere(
    where: string,
    params: unknown[],
    order = 'update_time DESC',
  ): Promise<ChatRoom[]> {
    const db = await this.db();
    const rows = await db.query(
      `SELECT * FROM chat_rooms WHERE ${where} ORDER BY ${order}`,
      params,
    );
    return this.withMembers(db, rows.map(roomFromRow));
  }

  listMyChatRooms(): Promise<ChatRoom[]> {
    return this.listWhere(
      "COALESCE(is_deleted, 0) = 0 AND status != 'Delete' AND COALESCE(session_status, '') != 'RobotActive'",
      [],
    );
  }

  listRobotChatRooms(): Promise<ChatRoom[]> {
    return this.listWhere("COALESCE(is_deleted, 0) = 0 AND session_status = 'RobotActive'", []);
  }

  listBasicChatRooms(ids: readonly string[]): Promise<ChatRoom[]> {
    const distinct = [...new Set(ids.filter(Boolean))];
    if (distinct.length === 0) return Promise.resolve([]);
    return this.listWhere(
      `COALESCE(is_deleted, 0) = 0 AND id IN (${marks(distinct.length)}) AND room_type IN (${marks(BASIC_ROOM_TYPES.length)})`,
      [...distinct, ...BASIC_ROOM_TYPES],
    );
  }

  listLineGroupChatRooms(): Promise<ChatRoom[]> {
    const filter = lineGroupFilter();
    return this.listWhere(
      filter.sql,
      filter.params,
      `${LEFT_RANK} ASC, ${SORT_TIME} DESC, id DESC`,
    );
  }

  async listLineGroupChatRoomsWithPagination(
    options: { limit?: number; cursor?: LineGroupCursor | null } = {},
  ): Promise<{ rooms: ChatRoom[]; hasMore: boolean }> {
    const limit = Math.max(1, Math.floor(options.limit ?? 20));
    const filter = lineGroupFilter();
    let where = filter.sql;
    const params = [...filter.params];
    if (options.cursor) {
      const rank = options.cursor.status === 'Delete' ? 1 : 0;
      const time = options.cursor.updateTime || options.cursor.time || '';
      where += ` AND (${LEFT_RANK} > ? OR (${LEFT_RANK} = ? AND (${SORT_TIME} < ? OR (${SORT_TIME} = ? AND id < ?))))`;
      params.push(rank, rank, time, time, options.cursor.id);
    }
    const db = await this.db();
    const rows = await db.query(
      `SELECT * FROM chat_rooms WHERE ${where} ORDER BY ${LEFT_RANK} ASC, ${SORT_TIME} DESC, id DESC LIMIT ?`,
      [...params, limit + 1],
    );
    const rooms = await this.withMembers(db, rows.slice(0, limit).map(roomFromRow));
    return { rooms, hasMore: rows.length > limit };
  }

  async countLineGroupChatRooms(): Promise<number> {
    const filter = lineGroupFilter();
    const row = await (
      await this.db()
    ).queryOne(`SELECT COUNT(*) AS total FROM chat_rooms WHERE ${filter.sql}`, filter.params);
    return readNumber(row?.total) ?? 0;
  }

  syncWeightedChatRooms(): Promise<ChatRoom[]> {
    return this.listWhere(
      `COALESCE(is_deleted, 0) = 0 AND status != 'Delete' AND NOT (${LINE_GROUP_TYPE_CLAUSE}) AND COALESCE(session_status, '') NOT IN (${marks(STOPPED_OR_ROBOT.length)})`,
      STOPPED_OR_ROBOT,
    );
  }

  /** Favourite and VIP flags from the local customer tables, by (client, service number). */
  async hydrateRoomsWithCrmProjection(
    rooms: ChatRoom[],
    favoriteUserId: string | null,
  ): Promise<ChatRoom[]> {
    const keyOf = (room: ChatRoom) => {
      const client = room.customerId || room.contactId || room.ownerId;
      return client && room.serviceNumberId ? [client, room.serviceNumberId] : null;
    };
    const pairs = new Map<string, [string, string]>();
    for (const room of rooms) {
      const key = keyOf(room);
      if (key) pairs.set(`${key[0]}\u0000${key[1]}`, key as [string, string]);
    }
    if (pairs.size === 0) return rooms;
    const values = [...pairs.values()];
    const rows = await (
      await this.db()
    ).query(
      `WITH wanted(client_id, service_number_id) AS (VALUES ${values.map(() => '(?, ?)').join(', ')})
       SELECT w.client_id, w.service_number_id,
         EXISTS (SELECT 1 FROM client_favorites f WHERE f.client_id = w.client_id AND f.service_number_id = w.service_number_id AND f.user_id = ? AND COALESCE(f.deleted, 0) = 0) AS favorite,
         (COALESCE((SELECT c.is_vip FROM clients c WHERE c.id = w.client_id AND c.service_number_id = w.service_number_id), 0) = 1
           OR EXISTS (SELECT 1 FROM vip_contacts v WHERE v.client_id = w.client_id AND v.service_number_id = w.service_number_id AND (v.status = 'Enable' OR v.status IS NULL) AND COALESCE(v.deleted, 0) = 0)) AS vip
       FROM wanted w`,
      [...values.flat(), favoriteUserId],
    );
    const flags = new Map(
      rows.map((row) => [`${row.client_id}\u0000${row.service_number_id}`, row]),
    );
    return rooms.map((room) => {
      const key = keyOf(room);
      const row = key ? flags.get(`${key[0]}\u0000${key[1]}`) : undefined;
      return row ? { ...room, isFavorite: readFlag(row.favorite), isVip: readFlag(row.vip) } : room;
    });
  }

  async updateRoomState(roomId: string, changes: RoomStateChanges): Promise<void> {
    const db = await this.db();
    for (const statement of roomStateStatements(roomId, changes))
      await db.executeBatch([statement]);
  }

  async markRoomAsRead(roomId: string): Promise<void> {
    await (
      await this.db()
    ).execute('UPDATE chat_rooms SET unread_count = 0, is_read = 1 WHERE id = ?', [roomId]);
  }

  async markRoomDeleted(roomId: string): Promise<void> {
    await (
      await this.db()
    ).execute("UPDATE chat_rooms SET status = 'Delete' WHERE id = ?", [roomId]);
  }

  async updateRoomDraft(roomId: string, text: string | null): Promise<void> {
    const draft = text && text.trim() ? text : null;
    await (
      await this.db()
    ).execute(
      'UPDATE chat_rooms SET draft_text = ?, draft_updated_at = ?, has_draft = ? WHERE id = ?',
      [draft, draft ? Date.now() : null, draft ? 1 : 0, roomId],
    );
  }

  async updateRoomLastMessage(roomId: string, message: ChatMessage): Promise<void> {
    await (
      await this.db()
    ).execute('UPDATE chat_rooms SET last_message = ?, update_time = ?, is_read = 1 WHERE id = ?', [
      previewOf(message),
      isoOf(message.createdAt),
      roomId,
    ]);
  }

  /** `keepPreview`: only the unread state changes (events that leave the preview as it was). */
  async updateIncomingRoomPreview(
    message: ChatMessage,
    unread?: number,
    keepPreview = false,
  ): Promise<void> {
    const { sql, params } = incomingRoomPreviewStatement(message, unread, keepPreview);
    await (await this.db()).execute(sql, params);
  }

  async updateRoomPreview(roomId: string, latest: ChatMessage | null): Promise<void> {
    if (latest) await this.updateRoomLastMessage(roomId, latest);
    else
      await (
        await this.db()
      ).execute("UPDATE chat_rooms SET last_message = '' WHERE id = ?", [roomId]);
  }

  /** The tenant's unread count in `tenant_relations` and, for the current tenant, in the stored session. */
  async syncTenantUnreadSnapshot(
    accountId: string,
    tenantId: string,
    unreadCount: number,
    currentTenantInfo?: Record<string, unknown> | null,
  ): Promise<void> {
    await (
      await this.db()
    ).executeBatch(tenantUnreadStatements(accountId, tenantId, unreadCount, currentTenantInfo));
  }

  /** A read or received position of a member, never moved backwards. */
  async updateMemberSequence(
    roomId: string,
    memberId: string,
    field: 'read' | 'received',
    sequence: number,
  ): Promise<void> {
    const column = field === 'read' ? 'last_read_sequence' : 'last_received_sequence';
    await (
      await this.db()
    ).execute(
      `UPDATE room_members SET ${column} = ?, update_time = ? WHERE room_id = ? AND member_id = ? AND (${column} IS NULL OR ${column} < ?)`,
      [sequence, Date.now(), roomId, memberId, sequence],
    );
  }

  /** The stored drafts of the rooms, by room id, in one query. */
  private async storedDrafts(roomIds: readonly string[]): Promise<Map<string, DbRow>> {
    const ids = [...new Set(roomIds)];
    const rows = await (
      await this.db()
    ).query(
      `SELECT id, draft_text, draft_updated_at FROM chat_rooms WHERE id IN (${marks(ids.length)})`,
      ids,
    );
    return new Map(rows.map((row) => [String(row.id), row]));
  }

  /** The statements that store a room snapshot; a stored draft is kept. */
  async roomSnapshotStatements(room: ChatRoom): Promise<DbStatement[]> {
    return this.snapshotStatementsWith(room, (await this.storedDrafts([room.id])).get(room.id));
  }

  private snapshotStatementsWith(room: ChatRoom, stored: DbRow | undefined): DbStatement[] {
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
    const statements = [insert('chat_rooms', chatRoom), insert('rooms', roomsRow)];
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

  async persistRoomSnapshot(room: ChatRoom): Promise<void> {
    await (await this.db()).executeBatch(await this.roomSnapshotStatements(room));
  }

  /** Several snapshots in one batch (a page of a server list). */
  async persistRoomSnapshots(rooms: readonly ChatRoom[]): Promise<void> {
    if (rooms.length === 0) return;
    const drafts = await this.storedDrafts(rooms.map((room) => room.id));
    const statements = rooms.flatMap((room) =>
      this.snapshotStatementsWith(room, drafts.get(room.id)),
    );
    await (await this.db()).executeBatch(statements);
  }

  /** A page of a server list as one snapshot batch; the rooms keep their stored drafts. */
  async persistRoomListSnapshot(rooms: readonly ChatRoom[]): Promise<void> {
    if (rooms.length === 0) return;
    const db = await this.db();
    const ids = [...new Set(rooms.map((room) => room.id))];
    const rows = await db.query(
      `SELECT id, draft_text, draft_updated_at, has_draft FROM chat_rooms WHERE id IN (${marks(ids.length)})`,
      ids,
    );
    const drafts = new Map(rows.map((row) => [String(row.id), draftFromRow(row)]));
    await db.executeBatch(roomSnapshotBatch(rooms, Date.now(), drafts));
  }

  /** The stored rooms of the ids (deleted ones left out), by id. */
  async getLocalRooms(roomIds: readonly string[]): Promise<Map<string, ChatRoom>> {
    const ids = [...new Set(roomIds)];
    const found = new Map<string, ChatRoom>();
    if (ids.length === 0) return found;
    const db = await this.db();
    const rows = await db.query(
      `SELECT * FROM chat_rooms WHERE id IN (${marks(ids.length)}) AND is_deleted = 0`,
      ids,
    );
    for (const room of await this.withMembers(db, rows.map(roomFromRow)))
      if (!found.has(room.id)) found.set(room.id, room);
    return found;
  }

  /**
   * The rooms among the ids whose stored copy is missing, unnamed, named after its id or
   * "未知客戶", or has no type: those that want a snapshot from the server.
   */
  async roomsWantingSnapshot(roomIds: readonly string[]): Promise<string[]> {
    const ids = [...new Set(roomIds)];
    if (ids.length === 0) return [];
    const rows = await (
      await this.db()
    ).query(
      `SELECT id, name, room_type FROM chat_rooms WHERE id IN (${marks(ids.length)}) AND is_deleted = 0`,
      ids,
    );
    const complete = new Set(
      rows
        .filter((row) => {
          const name = readText(row.name)?.trim() ?? '';
          const id = String(row.id);
          return Boolean(name && name !== id && name !== '未知客戶' && readText(row.room_type));
        })
        .map((row) => String(row.id)),
    );
    return ids.filter((id) => !complete.has(id));
  }

  async getLocalRoom(roomId: string): Promise<ChatRoom | null> {
    const db = await this.db();
    const row = await db.queryOne(
      'SELECT * FROM chat_rooms WHERE id = ? AND is_deleted = 0 LIMIT 1',
      [roomId],
    );
    if (!row) return null;
    return (await this.withMembers(db, [roomFromRow(row)]))[0] ?? null;
  }

  /** An employee's name by employee, account or personal room id. */
  async employeeName(id: string): Promise<string | undefined> {
    return (await this.employeeNames([id])).get(id);
  }

  /**
   * The names of employees by employee, account or personal room id, in one query; an id whose
   * first matching employee has no name is left out.
   */
  async employeeNames(ids: readonly string[]): Promise<Map<string, string>> {
    const wanted = [...new Set(ids)];
    const names = new Map<string, string>();
    if (wanted.length === 0) return names;
    const tenant = currentTenantId();
    const list = marks(wanted.length);
    const rows = await (
      await this.db()
    ).query(
      `SELECT id, account_id, person_room_id, name FROM tenant_employees WHERE (id IN (${list}) OR account_id IN (${list}) OR person_room_id IN (${list})) AND (? IS NULL OR tenant_id = ?)`,
      [...wanted, ...wanted, ...wanted, tenant, tenant],
    );
    const seen = new Set<string>();
    for (const row of rows) {
      const name = readText(row.name);
      for (const key of [row.id, row.account_id, row.person_room_id]) {
        const id = readText(key);
        if (!id || seen.has(id) || !wanted.includes(id)) continue;
        seen.add(id);
        if (name) names.set(id, name);
      }
    }
    return names;
  }

  /**
   * Names by id for status tags and previews: employees (by id and account id), service-number
   * members and room members (by member id).
   */
  async nameDirectory(): Promise<Record<string, string>> {
    const db = await this.db();
    const tenant = currentTenantId();
    const [employees, members, roomMembers] = await Promise.all([
      db.query(
        'SELECT id, account_id, name FROM tenant_employees WHERE COALESCE(is_deleted, 0) = 0 AND (? IS NULL OR tenant_id = ?)',
        [tenant, tenant],
      ),
      db.query(
        'SELECT member_id, account_id, name FROM tenant_members WHERE (? IS NULL OR tenant_id = ?)',
        [tenant, tenant],
      ),
      db.query(
        "SELECT DISTINCT member_id, user_info_name FROM room_members WHERE COALESCE(user_info_name, '') != ''",
      ),
    ]);
    const names: Record<string, string> = {};
    const put = (id: unknown, name: unknown) => {
      const key = readText(id);
      const value = readText(name);
      if (key && value && !(key in names)) names[key] = value;
    };
    for (const row of employees) {
      put(row.id, row.name);
      put(row.account_id, row.name);
    }
    for (const row of members) {
      put(row.member_id, row.name);
      put(row.account_id, row.name);
    }
    for (const row of roomMembers) put(row.member_id, row.user_info_name);
    return names;
  }

  async readConfig(key: string): Promise<string | null> {
    const row = await (
      await this.db()
    ).queryOne('SELECT value FROM user_config WHERE key = ?', [key]);
    return readText(row?.value) ?? null;
  }

  async writeConfig(key: string, value: string): Promise<void> {
    await (
      await this.db()
    ).execute('INSERT OR REPLACE INTO user_config (key, value, updated_at) VALUES (?, ?, ?)', [
      key,
      value,
      Date.now(),
    ]);
  }

  logRooms(label: string, rooms: readonly ChatRoom[]): void {
    log.debug(label, { count: rooms.length, rooms: rooms.slice(0, 20).map((room) => room.id) });
  }
}
