// The local message store: messages and their attachments in the account database, the stored
// tenant of each message and the process-card rule. A message's row is read and written through
// `local/messageRows.ts` and `local/messageWrites.ts`.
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
import { type ChatMessage, type MessageAttachment, type MessageStatus } from './chatTypes';
import { currentTenantId } from './chatScope';
import { SenderDirectory } from './senderDirectory';
import { readRoomFilterItems, type FilterItem, type FilterQuery } from './roomFilterItems';
import { cardStatusOf, parseObject } from './messageContent';
import {
  ATTACHMENT_COLUMN,
  WITH_ATTACHMENT,
  attachmentOf,
  extraOf,
  messageFromRow,
} from './local/messageRows';
import {
  UPSERT_MESSAGE,
  attachmentStatements,
  blankToNull,
  incomingContent,
  mergeProcessCard,
  tenantRule,
} from './local/messageWrites';

const log = createLogger('SqliteMessageStore');

export const LATEST_SEQUENCE = 2147483647;
export const RECALLED_TEXT = '已收回';
/** Statuses a read notice leaves alone: the message never reached the peer. */
const UNSENT = ['sending', 'failed', 'cancelled'];

export interface MessagePageQuery {
  pageSize?: number;
  sequence?: number;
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
