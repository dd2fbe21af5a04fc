// The statements that change a stored room as its service state moves and messages arrive: the
// state columns of `chat_rooms` and `rooms`, the preview and unread count a message leaves, and
// the tenant unread counts a Create carries.
import type { DbStatement } from '@/db/dbTypes';
import type { ChatMessage } from '../chatTypes';
import { currentTenantId } from '../chatScope';
import { roomPreviewOf } from '../messages/previews';

/** The preview stored with the room for a message. */
export const previewOf = (message: ChatMessage): string => roomPreviewOf(message);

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

export const isoOf = (ms: number) => new Date(Number.isFinite(ms) ? ms : Date.now()).toISOString();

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
