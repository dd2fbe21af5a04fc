// The local side of the chat repository: room lists, LINE-group keyset pages, CRM flags, room
// state, drafts, previews, tenant unread snapshots and room snapshots in the account database.
// The rows it reads are turned into records in `local/roomRows.ts`; the statements it runs come
// from `local/roomStatements.ts` and `local/snapshotStatements.ts`.
import { getDbClient } from '@/db/dbLayer';
import type { DbClient, DbRow, DbStatement } from '@/db/dbTypes';
import { readFlag, readNumber, readText } from '@/db/rowReaders';
import { createLogger } from '@/lib/logger';
import { BASIC_ROOM_TYPES, type ChatMessage, type ChatRoom, type RoomMember } from './chatTypes';
import { currentServiceNumberId, currentTenantId } from './chatScope';
import { memberFromRow, roomFromRow } from './local/roomRows';
import {
  incomingRoomPreviewStatement,
  isoOf,
  previewOf,
  roomStateStatements,
  tenantUnreadStatements,
  type RoomStateChanges,
} from './local/roomStatements';
import { roomSnapshotStatementsWith } from './local/snapshotStatements';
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

export interface LineGroupCursor {
  updateTime?: string;
  time?: string;
  id: string;
  status?: string;
}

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
    return roomSnapshotStatementsWith(room, (await this.storedDrafts([room.id])).get(room.id));
  }

  async persistRoomSnapshot(room: ChatRoom): Promise<void> {
    await (await this.db()).executeBatch(await this.roomSnapshotStatements(room));
  }

  /** Several snapshots in one batch (a page of a server list). */
  async persistRoomSnapshots(rooms: readonly ChatRoom[]): Promise<void> {
    if (rooms.length === 0) return;
    const drafts = await this.storedDrafts(rooms.map((room) => room.id));
    const statements = rooms.flatMap((room) =>
      roomSnapshotStatementsWith(room, drafts.get(room.id)),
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
