// A message's row in the account database and back: the extra column of the fields that have
// no column of their own, the attachment read with the message, and a stored row as a message.
import type { DbRow } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import {
  MESSAGE_STATUSES,
  MESSAGE_TYPES,
  type ChatMessage,
  type MessageAttachment,
  type MessageStatus,
  type MessageType,
} from '../chatTypes';
import { mentionsOf } from '../chatMappers';
import { parseObject, readStructuredContent } from '../messageContent';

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

/** The extra column: NULL, the template alone, or the object of the present keys. */
export function extraOf(message: ChatMessage): string | null {
  const present = EXTRA_KEYS.filter((key) => message[key] !== undefined && message[key] !== null);
  if (present.length === 0) return null;
  if (present.length === 1 && present[0] === 'template') return JSON.stringify(message.template);
  return JSON.stringify(Object.fromEntries(present.map((key) => [key, message[key]])));
}

export const ATTACHMENT_COLUMN = 'attachment_row';
/**
 * The select-list entry of a message's attachment, read in the message's own statement: its
 * newest `message_attachments` row (as `attachmentsOf` keeps) as a JSON object, else NULL.
 */
export const WITH_ATTACHMENT = `(SELECT json_object('media_type', a.media_type, 'file_name', a.file_name, 'file_size', a.file_size, 'file_url', a.file_url, 'width', a.width, 'height', a.height, 'duration', a.duration, 'extra', a.extra) FROM message_attachments a WHERE a.message_id = messages.id ORDER BY a.id DESC LIMIT 1) AS ${ATTACHMENT_COLUMN}`;

export function attachmentOf(row: DbRow): MessageAttachment {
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
