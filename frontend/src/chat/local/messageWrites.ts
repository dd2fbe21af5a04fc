// What a message's row is written from: the columns of the upsert, the stored tenant rule, the
// content kept for an incoming message, a replayed process card merged into the stored one, and
// the attachment's row.
import type { DbRow, DbStatement } from '@/db/dbTypes';
import {
  PERSONAL_ROOM_TYPES,
  SYSTEM_ROOM_TYPES,
  normalizeRoomType,
  type ChatMessage,
  type MessageAttachment,
} from '../chatTypes';
import { cardStatusOf, isRecord, processCardOf } from '../messageContent';

const FINAL_CARD = new Set(['Complete', 'Cancel']);
const KEPT_CARD_FIELDS = [
  'status',
  'displayStatus',
  'processCardId',
  'actionTime',
  'acceptorId',
] as const;

const MESSAGE_COLUMNS = [
  'id',
  'room_id',
  'tenant_id',
  'sender_id',
  'sender_name',
  'content',
  'content_type',
  'sequence',
  'send_time',
  'status',
  'source',
  'source_type',
  'reply_to_id',
  'flags',
  'created_at',
  'extra',
];
const INSERT_COLUMNS = MESSAGE_COLUMNS.join(', ');
const INSERT_MARKS = MESSAGE_COLUMNS.map(() => '?').join(', ');
// Updating in place keeps the local columns (deleted for me, counts) of a replayed message.
export const UPSERT_MESSAGE = `INSERT INTO messages (${INSERT_COLUMNS}) VALUES (${INSERT_MARKS}) ON CONFLICT(id) DO UPDATE SET ${MESSAGE_COLUMNS.slice(
  1,
)
  .map((column) => `${column} = excluded.${column}`)
  .join(', ')}`;

export const blankToNull = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() !== '' ? value : null;

/** The stored tenant: none for personal and system rooms, else the message's, the room's, ours. */
export function tenantRule(
  room: DbRow | undefined,
  tenantId: string | null | undefined,
  current: string | null,
): string | null {
  if (!room) return blankToNull(tenantId) ?? current;
  const type = normalizeRoomType(room.room_type);
  if (PERSONAL_ROOM_TYPES.has(type) || SYSTEM_ROOM_TYPES.has(type)) return null;
  return blankToNull(tenantId) ?? blankToNull(room.tenant_id) ?? current;
}

export function incomingContent(message: ChatMessage): string {
  if (message.type === 'system' || message.type === 'recall') return message.text;
  const structured = message.structuredContent as unknown;
  if (typeof structured === 'string' && structured !== '') return structured;
  if (isRecord(structured)) return JSON.stringify(structured);
  return message.text;
}

/** Merges a stored process card into a replayed one: a final card is not reopened by "Start". */
export function mergeProcessCard(
  stored: string | null,
  incoming: string,
): { content: string; status?: string } {
  const next = processCardOf(incoming);
  if (!next) return { content: incoming };
  const nextStatus = cardStatusOf(next.card.status);
  const previous = stored ? processCardOf(stored) : null;
  if (previous && FINAL_CARD.has(cardStatusOf(previous.card.status)) && nextStatus === 'Start') {
    const card = { ...next.card };
    for (const key of KEPT_CARD_FIELDS) {
      if (previous.card[key] !== undefined) card[key] = previous.card[key];
    }
    const kept = cardStatusOf(previous.card.status);
    card.status = kept;
    return {
      content: JSON.stringify({ ...next.content, text: JSON.stringify(card) }),
      status: kept,
    };
  }
  return { content: incoming, status: nextStatus };
}

export function attachmentStatements(
  messageId: string,
  attachment: MessageAttachment,
): DbStatement[] {
  // the storage key and bucket travel with the file id: a forward sends all three
  const extra = {
    fileId: attachment.fileId,
    fileKey: attachment.fileKey,
    bucketName: attachment.bucketName,
    stickerId: attachment.stickerId,
    packageId: attachment.packageId,
    thumbnailUrl: attachment.thumbnailUrl,
  };
  return [
    { sql: 'DELETE FROM message_attachments WHERE message_id = ?', params: [messageId] },
    {
      sql: 'INSERT INTO message_attachments (message_id, media_type, file_name, file_size, file_url, width, height, duration, extra) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [
        messageId,
        attachment.mimeType || 'application/octet-stream',
        attachment.fileName ?? null,
        attachment.fileSize ?? null,
        attachment.fileUrl ?? null,
        attachment.width ?? null,
        attachment.height ?? null,
        attachment.duration ?? null,
        JSON.stringify(extra),
      ],
    },
  ];
}
