// The local message store: messages and their attachments in the account database, the stored
// tenant of each message, the process-card rule and the reading of rows back into messages.
import { currentDb } from '@/db/dbLayer';
import type { DbClient, DbRow, DbStatement } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import { createLogger } from '@/lib/logger';
import { attachmentSearchStatement, messageSearchStatement } from './messageSearch';
import {
  clearPendingPatch,
  patchedCardContent,
  pendingPatchOf,
  type CardPatch,
} from './service/processCardPatch';
import {
  MESSAGE_STATUSES,
  MESSAGE_TYPES,
  PERSONAL_ROOM_TYPES,
  SYSTEM_ROOM_TYPES,
  normalizeRoomType,
  type ChatMessage,
  type MessageAttachment,
  type MessageStatus,
  type MessageType,
} from './chatTypes';
import { mentionsOf } from './chatMappers';
import { currentTenantId } from './chatScope';
import { SenderDirectory } from './senderDirectory';
import { readRoomFilterItems, type FilterItem, type FilterQuery } from './roomFilterItems';
import {
  cardStatusOf,
  isRecord,
  parseObject,
  processCardOf,
  readStructuredContent,
} from './messageContent';

const log = createLogger('SqliteMessageStore');

export const LATEST_SEQUENCE = 2147483647;
export const RECALLED_TEXT = '已收回';
const FINAL_CARD = new Set(['Complete', 'Cancel']);
const KEPT_CARD_FIELDS = [
  'status',
  'displayStatus',
  'processCardId',
  'actionTime',
  'acceptorId',
] as const;
/** Statuses a read notice leaves alone: the message never reached the peer. */
const UNSENT = ['sending', 'failed', 'cancelled'];
const EXTRA_KEYS = [
  'template',
  'event',
  'location',
  'senderAvatar',
  'channel',
  'appointChannel',
  'readSequence',
  'structuredContent',
  'senderIdentityContent',
] as const;

export interface MessagePageQuery {
  pageSize?: number;
  sequence?: number;
}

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
const UPSERT_MESSAGE = `INSERT INTO messages (${INSERT_COLUMNS}) VALUES (${INSERT_MARKS}) ON CONFLICT(id) DO UPDATE SET ${MESSAGE_COLUMNS.slice(
  1,
)
  .map((column) => `${column} = excluded.${column}`)
  .join(', ')}`;

const blankToNull = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() !== '' ? value : null;

/** The stored tenant: none for personal and system rooms, else the message's, the room's, ours. */
function tenantRule(
  room: DbRow | undefined,
  tenantId: string | null | undefined,
  current: string | null,
): string | null {
  if (!room) return blankToNull(tenantId) ?? current;
  const type = normalizeRoomType(room.room_type);
  if (PERSONAL_ROOM_TYPES.has(type) || SYSTEM_ROOM_TYPES.has(type)) return null;
  return blankToNull(tenantId) ?? blankToNull(room.tenant_id) ?? current;
}

const storedKey = (id: string, roomId: string) => `${roomId}\u0000${id}`;

/** Values bound per statement of an IN list, well under SQLite's limit. */
const IN_LIST_SIZE = 500;
function chunks<T>(values: readonly T[]): T[][] {
  const parts: T[][] = [];
  for (let i = 0; i < values.length; i += IN_LIST_SIZE)
    parts.push(values.slice(i, i + IN_LIST_SIZE));
  return parts;
}

/** The extra column: NULL, the template alone, or the object of the present keys. */
export function extraOf(message: ChatMessage): string | null {
  const present = EXTRA_KEYS.filter((key) => message[key] !== undefined && message[key] !== null);
  if (present.length === 0) return null;
  if (present.length === 1 && present[0] === 'template') return JSON.stringify(message.template);
  return JSON.stringify(Object.fromEntries(present.map((key) => [key, message[key]])));
}

function incomingContent(message: ChatMessage): string {
  if (message.type === 'system' || message.type === 'recall') return message.text;
  const structured = message.structuredContent as unknown;
  if (typeof structured === 'string' && structured !== '') return structured;
  if (isRecord(structured)) return JSON.stringify(structured);
  return message.text;
}

/** Merges a stored process card into a replayed one: a final card is not reopened by "Start". */
function mergeProcessCard(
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

function attachmentStatements(messageId: string, attachment: MessageAttachment): DbStatement[] {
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

const ATTACHMENT_COLUMN = 'attachment_row';
/**
 * The select-list entry of a message's attachment, read in the message's own statement: its
 * newest `message_attachments` row (as `attachmentsOf` keeps) as a JSON object, else NULL.
 */
const WITH_ATTACHMENT = `(SELECT json_object('media_type', a.media_type, 'file_name', a.file_name, 'file_size', a.file_size, 'file_url', a.file_url, 'width', a.width, 'height', a.height, 'duration', a.duration, 'extra', a.extra) FROM message_attachments a WHERE a.message_id = messages.id ORDER BY a.id DESC LIMIT 1) AS ${ATTACHMENT_COLUMN}`;

function attachmentOf(row: DbRow): MessageAttachment {
  const extra = parseObject(row.extra) ?? {};
  const attachment: MessageAttachment = {
    mimeType: readText(row.media_type),
    fileName: readText(row.file_name),
    fileSize: readNumber(row.file_size),
    fileUrl: readText(row.file_url),
    width: readNumber(row.width),
    height: readNumber(row.height),
    duration: readNumber(row.duration),
    fileId: readText(extra.fileId),
    fileKey: readText(extra.fileKey),
    bucketName: readText(extra.bucketName),
    stickerId: readText(extra.stickerId),
    packageId: readText(extra.packageId),
    thumbnailUrl: readText(extra.thumbnailUrl),
  };
  return Object.fromEntries(
    Object.entries(attachment).filter(([, v]) => v !== undefined),
  ) as MessageAttachment;
}

function extraFields(value: unknown): Partial<ChatMessage> {
  const extra = parseObject(value);
  if (!extra) return {};
  if (!EXTRA_KEYS.some((key) => key in extra))
    return { template: extra as unknown as ChatMessage['template'] };
  const fields: Record<string, unknown> = {};
  for (const key of EXTRA_KEYS) if (extra[key] !== undefined) fields[key] = extra[key];
  return fields as Partial<ChatMessage>;
}

/** A stored row as a message. */
export function messageFromRow(row: DbRow, attachment?: MessageAttachment): ChatMessage {
  const rawType = readText(row.content_type) ?? 'text';
  const type: MessageType = MESSAGE_TYPES.has(rawType as MessageType)
    ? (rawType as MessageType)
    : 'text';
  const content = readText(row.content) ?? '';
  const rawStatus = readText(row.status) ?? 'sent';
  const message: ChatMessage = {
    id: String(row.id),
    roomId: String(row.room_id),
    sender: readText(row.source) ?? 'customer',
    type,
    text: content,
    createdAt: readNumber(row.send_time) ?? 0,
    status: MESSAGE_STATUSES.has(rawStatus as MessageStatus)
      ? (rawStatus as MessageStatus)
      : 'sent',
  };
  const optional: Partial<ChatMessage> = {
    tenantId: readText(row.tenant_id),
    senderId: readText(row.sender_id),
    senderName: readText(row.sender_name),
    sequence: readNumber(row.sequence),
    sourceType: readText(row.source_type),
    replyToId: readText(row.reply_to_id),
    flag: readText(row.flags),
    attachment,
    ...extraFields(row.extra),
  };
  for (const [key, value] of Object.entries(optional)) {
    if (value !== undefined) (message as unknown as Record<string, unknown>)[key] = value;
  }
  if (type !== 'system' && type !== 'recall') {
    const read = readStructuredContent(content);
    if (read) {
      message.text = message.event?.text ?? read.text;
      if (!message.structuredContent) message.structuredContent = parseObject(content) ?? undefined;
    }
  }
  if (type === 'at') {
    // The stored content is the mention segments; the text and mentions are rebuilt from them.
    const rebuilt = mentionsOf(parseObject(content));
    if (rebuilt) Object.assign(message, rebuilt);
  }
  return message;
}

/** The statements of incoming messages, one group per message, and the ids whose waiting card patch they apply. */
export interface IncomingStatements {
  groups: DbStatement[][];
  patchedIds: string[];
}

/** The messages of one room that a search found, newest first. */
export interface MessageSearchGroup {
  roomId: string;
  roomName: string;
  roomAvatar?: string;
  roomType?: string;
  serviceNumberId?: string;
  messageCount: number;
  messages: ChatMessage[];
}

export const UNNAMED_ROOM_TEXT = '未命名聊天室';

export class SqliteMessageStore {
  // the statements go out in the caller's task: a window that opens reads its first page while
  // the window renders, not after
  constructor(private readonly db: () => DbClient = currentDb) {}

  /** The tenant a message of the room is stored under: none for personal and system rooms. */
  async storedTenantOf(roomId: string, tenantId?: string | null): Promise<string | null> {
    const current = currentTenantId();
    try {
      const db = this.db();
      const room = await db.queryOne(
        'SELECT room_type, tenant_id FROM chat_rooms WHERE id = ? LIMIT 1',
        [roomId],
      );
      return tenantRule(room ?? undefined, tenantId, current);
    } catch (error) {
      log.warn('stored tenant lookup failed, using the message tenant', {
        roomId,
        error: String(error),
      });
      return tenantRule(undefined, tenantId, current);
    }
  }

  private async attachmentsOf(
    db: DbClient,
    ids: readonly string[],
  ): Promise<Map<string, MessageAttachment>> {
    if (ids.length === 0) return new Map();
    const attachments = await db.query(
      `SELECT * FROM message_attachments WHERE message_id IN (${ids.map(() => '?').join(', ')}) ORDER BY id`,
      [...ids],
    );
    return new Map(attachments.map((row) => [String(row.message_id), attachmentOf(row)]));
  }

  /** Messages of rows read with `WITH_ATTACHMENT` (the attachment in its column). */
  private withAttachmentColumn(db: DbClient, rows: DbRow[]): Promise<ChatMessage[]> {
    const messages = rows.map((row) => {
      const attachment = parseObject(row[ATTACHMENT_COLUMN]);
      return messageFromRow(row, attachment ? attachmentOf(attachment as DbRow) : undefined);
    });
    return this.withSenderNames(db, messages);
  }

  /** Fills missing sender names from the sender directories. */
  private async withSenderNames(db: DbClient, messages: ChatMessage[]): Promise<ChatMessage[]> {
    const directory = new SenderDirectory(db, currentTenantId());
    for (const message of messages) {
      if (message.senderName || !message.senderId) continue;
      const entry = await directory.lookup(message.roomId, message.senderId);
      if (entry) message.senderName = entry.name;
    }
    return messages;
  }

  async listRoomMessages(roomId: string, query: MessagePageQuery = {}): Promise<ChatMessage[]> {
    const db = this.db();
    const pageSize = query.pageSize ?? 100;
    const cursor =
      typeof query.sequence === 'number' &&
      Number.isFinite(query.sequence) &&
      query.sequence !== LATEST_SEQUENCE
        ? query.sequence
        : null;
    const tenant = currentTenantId();
    const page = (tenantClause: string, tenantParams: unknown[]) =>
      db.query(
        `SELECT *, ${WITH_ATTACHMENT} FROM messages WHERE room_id = ? AND COALESCE(is_deleted, 0) = 0 AND ${tenantClause}${
          cursor === null ? '' : ' AND sequence IS NOT NULL AND COALESCE(sequence, send_time) < ?'
        } ORDER BY COALESCE(sequence, send_time) DESC LIMIT ?`,
        [roomId, ...tenantParams, ...(cursor === null ? [] : [cursor]), pageSize],
      );
    let rows = await page('(? IS NULL OR tenant_id = ?)', [tenant, tenant]);
    if (rows.length === 0 && tenant !== null) rows = await page('tenant_id IS NULL', []);
    return this.withAttachmentColumn(db, rows.reverse());
  }

  /** The room's photos, videos, files or links (see `readRoomFilterItems`). */
  async listRoomFilterItems(roomId: string, query: FilterQuery): Promise<FilterItem[]> {
    const db = this.db();
    return readRoomFilterItems(db, currentTenantId(), roomId, query, {
      message: (row) => messageFromRow(row),
      attachments: (ids) => this.attachmentsOf(db, ids),
    });
  }

  async getRoomMessageById(roomId: string, id: string): Promise<ChatMessage | null> {
    const db = this.db();
    const tenant = currentTenantId();
    const row = await db.queryOne(
      `SELECT *, ${WITH_ATTACHMENT} FROM messages WHERE room_id = ? AND id = ? AND COALESCE(is_deleted, 0) = 0 AND (? IS NULL OR tenant_id = ? OR tenant_id IS NULL) LIMIT 1`,
      [roomId, id, tenant, tenant],
    );
    if (!row) return null;
    return (await this.withAttachmentColumn(db, [row]))[0] ?? null;
  }

  async getLatestMessageSequenceByRoomIds(ids: readonly string[]): Promise<Record<string, number>> {
    const distinct = [...new Set(ids.map((id) => id.trim()).filter(Boolean))];
    if (distinct.length === 0) return {};
    const db = this.db();
    const tenant = currentTenantId();
    const rows = await db.query(
      `SELECT room_id, MAX(sequence) as latest_sequence FROM messages WHERE room_id IN (${distinct
        .map(() => '?')
        .join(
          ', ',
        )}) AND COALESCE(is_deleted, 0) = 0 AND (? IS NULL OR tenant_id = ? OR tenant_id IS NULL) GROUP BY room_id`,
      [...distinct, tenant, tenant],
    );
    const result: Record<string, number> = Object.fromEntries(distinct.map((id) => [id, 0]));
    for (const row of rows) result[String(row.room_id)] = readNumber(row.latest_sequence) ?? 0;
    return result;
  }

  /**
   * Text messages of live rooms whose shown text holds the keyword (any case), grouped by room in
   * the order of each room's newest match. The stored content may be structured, so the statement
   * narrows by the raw and the JSON-escaped keyword and the shown text decides.
   */
  async searchMessages(keyword: string): Promise<MessageSearchGroup[]> {
    const text = keyword.trim();
    if (!text) return [];
    const db = this.db();
    const tenant = currentTenantId();
    const { sql, params } = messageSearchStatement(text, tenant);
    const rows = await db.query(sql, params);
    const needle = text.toLowerCase();
    const groups = new Map<string, MessageSearchGroup>();
    for (const row of rows) {
      const message = messageFromRow(row);
      if (!message.text.toLowerCase().includes(needle)) continue;
      let group = groups.get(message.roomId);
      if (!group) {
        group = {
          roomId: message.roomId,
          roomName: readText(row.search_room_name)?.trim() || UNNAMED_ROOM_TEXT,
          roomAvatar: readText(row.search_room_avatar) || undefined,
          roomType: readText(row.search_room_type) || undefined,
          serviceNumberId: readText(row.search_room_service_number) || undefined,
          messageCount: 0,
          messages: [],
        };
        groups.set(message.roomId, group);
      }
      group.messageCount += 1;
      group.messages.push(message);
    }
    return [...groups.values()];
  }

  async searchAttachments(keyword: string): Promise<Array<ChatMessage & { fileName: string }>> {
    if (!keyword.trim()) return [];
    const db = this.db();
    const tenant = currentTenantId();
    const { sql, params } = attachmentSearchStatement(keyword, tenant);
    const rows = await db.query(sql, params);
    return rows.map((row) => ({
      ...messageFromRow(row),
      fileName: readText(row.attachment_file_name) || '附件',
    }));
  }

  private messageRow(
    message: ChatMessage,
    tenant: string | null,
    content: string,
    status: string,
    createdAt: number,
  ) {
    return [
      message.id,
      message.roomId,
      tenant,
      blankToNull(message.senderId),
      blankToNull(message.senderName),
      content,
      message.type,
      message.sequence ?? null,
      message.createdAt,
      status,
      message.sender,
      message.sourceType ?? null,
      message.replyToId ?? null,
      message.flag === undefined || message.flag === null || message.flag === ''
        ? null
        : String(message.flag),
      createdAt,
      extraOf(message),
    ];
  }

  async saveOutgoingMessage(message: ChatMessage): Promise<void> {
    const tenant = await this.storedTenantOf(message.roomId, message.tenantId);
    // The echo of a send can be stored before the send answers: the answer then updates it.
    const statements: DbStatement[] = [
      {
        sql: UPSERT_MESSAGE,
        params: this.messageRow(
          message,
          tenant,
          message.text,
          message.status || 'sending',
          message.createdAt,
        ),
      },
    ];
    if (message.attachment)
      statements.push(...attachmentStatements(message.id, message.attachment));
    await this.db().executeBatch(statements);
  }

  async saveIncomingMessage(message: ChatMessage): Promise<void> {
    await this.saveIncomingMessages([message]);
  }

  /**
   * Stores messages in their order in one transaction: a message already stored is updated in
   * place, and a later message of the batch with the same id merges over the earlier one.
   */
  async saveIncomingMessages(messages: readonly ChatMessage[]): Promise<void> {
    if (messages.length === 0) return;
    const { groups, patchedIds } = await this.incomingStatements(messages);
    await this.db().executeBatch(groups.flat());
    this.incomingStored(patchedIds);
  }

  /**
   * The statements that store each message (its row, its attachment), read against what the
   * database holds now; a later message of the same id merges over an earlier one.
   */
  async incomingStatements(messages: readonly ChatMessage[]): Promise<IncomingStatements> {
    const patchedIds: string[] = [];
    if (messages.length === 0) return { groups: [], patchedIds };
    const db = this.db();
    const [tenantOf, storedContent] = await Promise.all([
      this.storedTenantsOf(db, messages),
      this.storedContentsOf(db, messages),
    ]);
    const groups = messages.map((message) => {
      const key = storedKey(message.id, message.roomId);
      const pending = pendingPatchOf(message.id);
      if (pending) patchedIds.push(message.id);
      const arriving = incomingContent(message);
      const patched = pending ? (patchedCardContent(arriving, pending) ?? arriving) : arriving;
      const merged = mergeProcessCard(storedContent.get(key) ?? null, patched);
      storedContent.set(key, merged.content);
      const status =
        merged.status ?? (message.status && message.status !== 'sending' ? message.status : 'sent');
      const statements: DbStatement[] = [
        {
          sql: UPSERT_MESSAGE,
          params: this.messageRow(message, tenantOf(message), merged.content, status, Date.now()),
        },
      ];
      if (message.attachment)
        statements.push(...attachmentStatements(message.id, message.attachment));
      return statements;
    });
    return { groups, patchedIds };
  }

  /** Once the messages are stored, the card patches that waited for them are done. */
  incomingStored(patchedIds: readonly string[]): void {
    for (const id of patchedIds) clearPendingPatch(id);
  }

  /** For each room of the messages, the tenant rule of `storedTenantOf` read in one query. */
  private async storedTenantsOf(
    db: DbClient,
    messages: readonly ChatMessage[],
  ): Promise<(message: ChatMessage) => string | null> {
    const roomIds = [...new Set(messages.map((message) => message.roomId))];
    const current = currentTenantId();
    const rooms = new Map<string, DbRow>();
    let readable = true;
    try {
      for (const part of chunks(roomIds)) {
        const rows = await db.query(
          `SELECT id, room_type, tenant_id FROM chat_rooms WHERE id IN (${part.map(() => '?').join(', ')})`,
          part,
        );
        for (const row of rows) if (!rooms.has(String(row.id))) rooms.set(String(row.id), row);
      }
    } catch (error) {
      readable = false;
      log.warn('stored tenant lookup failed, using the message tenant', {
        roomIds,
        error: String(error),
      });
    }
    return (message) =>
      tenantRule(readable ? rooms.get(message.roomId) : undefined, message.tenantId, current);
  }

  /** The stored content of the messages that are stored already, by id and room. */
  private async storedContentsOf(
    db: DbClient,
    messages: readonly ChatMessage[],
  ): Promise<Map<string, string | null>> {
    const ids = [...new Set(messages.map((message) => message.id))];
    const stored = new Map<string, string | null>();
    for (const part of chunks(ids)) {
      const rows = await db.query(
        `SELECT id, room_id, content FROM messages WHERE id IN (${part.map(() => '?').join(', ')}) AND is_deleted = 0`,
        part,
      );
      for (const row of rows)
        stored.set(storedKey(String(row.id), String(row.room_id)), readText(row.content) ?? null);
    }
    return stored;
  }

  /** Merges an action's answer into a stored process card; false when the card is not stored. */
  async patchProcessCard(messageId: string, patch: CardPatch): Promise<boolean> {
    const db = this.db();
    const stored = await db.queryOne(
      'SELECT content FROM messages WHERE id = ? AND is_deleted = 0 LIMIT 1',
      [messageId],
    );
    const content = stored ? patchedCardContent(readText(stored.content), patch) : null;
    if (!content) return false;
    const status = patch.status ? cardStatusOf(patch.status) : undefined;
    await db.execute(
      status
        ? 'UPDATE messages SET content = ?, status = ? WHERE id = ?'
        : 'UPDATE messages SET content = ? WHERE id = ?',
      status ? [content, status, messageId] : [content, messageId],
    );
    return true;
  }

  async saveAttachment(messageId: string, attachment: MessageAttachment): Promise<void> {
    await this.db().executeBatch(attachmentStatements(messageId, attachment));
  }

  async deleteMessageLocally(roomId: string, id: string): Promise<void> {
    await this.db().execute('UPDATE messages SET is_deleted = 1 WHERE id = ? AND room_id = ?', [
      id,
      roomId,
    ]);
  }

  /** A recalled message keeps no content and no attachment. */
  async recallMessage(roomId: string, id: string): Promise<void> {
    await this.db().executeBatch([
      {
        sql: 'UPDATE messages SET content = ?, content_type = ?, extra = NULL WHERE id = ? AND room_id = ?',
        params: [RECALLED_TEXT, 'recall', id, roomId],
      },
      { sql: 'DELETE FROM message_attachments WHERE message_id = ?', params: [id] },
    ]);
  }

  async updateMessageStatus(id: string, status: MessageStatus): Promise<void> {
    await this.db().execute('UPDATE messages SET status = ? WHERE id = ?', [status, id]);
  }

  /** Read reaches only messages that were sent: a failed send stays resendable. */
  async markRoomMessagesRead(roomId: string): Promise<void> {
    await this.db().execute(
      `UPDATE messages SET status = ? WHERE room_id = ? AND status NOT IN (${UNSENT.map(() => '?').join(', ')})`,
      ['read', roomId, ...UNSENT],
    );
  }

  async markRoomMessagesReceived(roomId: string): Promise<void> {
    await this.db().execute(
      "UPDATE messages SET status = CASE WHEN status = 'sending' THEN 'sent' ELSE status END WHERE room_id = ?",
      [roomId],
    );
  }

  async loadLatestRoomMessage(roomId: string): Promise<ChatMessage | null> {
    const db = this.db();
    const tenant = currentTenantId();
    const row = await db.queryOne(
      'SELECT * FROM messages WHERE room_id = ? AND COALESCE(is_deleted, 0) = 0 AND (? IS NULL OR tenant_id = ? OR tenant_id IS NULL) ORDER BY send_time DESC LIMIT 1',
      [roomId, tenant, tenant],
    );
    if (!row) return null;
    const message = messageFromRow(row);
    delete message.sequence;
    return message;
  }
}
