// A room's photos, videos, files and links from its stored messages, newest first: attachments by
// their message's type, and every distinct URL of a text message as one link.
import type { DbClient, DbRow } from '@/db/dbTypes';
import { readNumber } from '@/db/rowReaders';
import type { ChatMessage, MessageAttachment } from './chatTypes';

export type FilterKind = 'photo' | 'video' | 'file' | 'link';

export interface FilterItem {
  id: string;
  kind: FilterKind;
  messageId: string;
  roomId: string;
  createdAt: number;
  sequence?: number;
  title?: string;
  text?: string;
  url?: string;
  fileId?: string;
  fileKey?: string;
  bucketName?: string;
  fileName?: string;
  fileSize?: number;
  fileUrl?: string;
  thumbnailUrl?: string;
  mediaType?: string;
  width?: number;
  height?: number;
  duration?: number;
}

export interface FilterQuery {
  kind: FilterKind;
  keyword?: string;
  limit?: number;
}

const KIND_OF_TYPE: Readonly<Record<string, FilterKind>> = {
  image: 'photo',
  video: 'video',
  file: 'file',
};

// http(s) or www. addresses, up to white space, angle brackets, quotes or full-width punctuation
const URL_PATTERN = /(?:https?:\/\/|www\.[^\s<>"'，。！？、.]+\.)[^\s<>"'，。！？、]*/gi;
const TRAILING = /[),.;:!?，。！？、]+$/;

/** The distinct URLs of a text, in order, with the text before each. */
export function linksOf(text: string): Array<{ url: string; before: string }> {
  const links: Array<{ url: string; before: string }> = [];
  const seen = new Set<string>();
  for (const match of text.matchAll(URL_PATTERN)) {
    const url = match[0].replace(TRAILING, '');
    if (!url || seen.has(url) || /^www\.$/i.test(url)) continue;
    seen.add(url);
    links.push({ url, before: text.slice(0, match.index).trim() });
  }
  return links;
}

const lower = (value: string | undefined) => (value ?? '').toLowerCase();

/** Files match on the name, links on the URL, photos and videos on any of their texts. */
export function matchesKeyword(item: FilterItem, keyword: string): boolean {
  const needle = keyword.trim().toLowerCase();
  if (!needle) return true;
  if (item.kind === 'file') return lower(item.fileName).includes(needle);
  if (item.kind === 'link') return lower(item.url).includes(needle);
  return [item.title, item.text, item.url, item.fileName, item.fileUrl, item.mediaType].some(
    (value) => lower(value).includes(needle),
  );
}

export function linkItemsOf(message: ChatMessage): FilterItem[] {
  return linksOf(message.text).map(({ url, before }) => ({
    id: `${message.id}:${url}`,
    kind: 'link',
    messageId: message.id,
    roomId: message.roomId,
    createdAt: message.createdAt,
    sequence: message.sequence,
    title: before || undefined,
    text: message.text,
    url,
  }));
}

export function attachmentItemOf(
  message: ChatMessage,
  attachment: MessageAttachment,
): FilterItem | null {
  const kind = KIND_OF_TYPE[message.type];
  if (!kind) return null;
  const item: FilterItem = {
    id: message.id,
    kind,
    messageId: message.id,
    roomId: message.roomId,
    createdAt: message.createdAt,
    sequence: message.sequence,
    title: attachment.fileName ?? (message.text || undefined),
    text: message.text || undefined,
    url: attachment.fileUrl ?? attachment.thumbnailUrl,
    fileId: attachment.fileId,
    fileKey: attachment.fileKey,
    bucketName: attachment.bucketName,
    fileName: attachment.fileName,
    fileSize: attachment.fileSize,
    fileUrl: attachment.fileUrl,
    thumbnailUrl: attachment.thumbnailUrl,
    mediaType: attachment.mimeType,
    width: attachment.width,
    height: attachment.height,
    duration: attachment.duration,
  };
  return Object.fromEntries(
    Object.entries(item).filter(([, value]) => value !== undefined),
  ) as unknown as FilterItem;
}

export const LINK_ROWS_SQL =
  "SELECT * FROM messages WHERE room_id = ? AND LOWER(content_type) = 'text' AND COALESCE(is_deleted, 0) = 0 AND (? IS NULL OR tenant_id = ? OR tenant_id IS NULL) ORDER BY COALESCE(send_time, created_at) DESC, id DESC";

export const ATTACHMENT_ROWS_SQL =
  'SELECT m.*, a.id AS attachment_row_id FROM message_attachments a JOIN messages m ON m.id = a.message_id WHERE m.room_id = ? AND LOWER(m.content_type) = ? AND COALESCE(m.is_deleted, 0) = 0 AND (? IS NULL OR m.tenant_id = ? OR m.tenant_id IS NULL) ORDER BY COALESCE(m.send_time, m.created_at) DESC, m.id DESC, a.id';

/** The room's items of one kind; the keyword and the limit apply to the mapped items. */
export async function readRoomFilterItems(
  db: DbClient,
  tenant: string | null,
  roomId: string,
  query: FilterQuery,
  read: {
    message(row: DbRow): ChatMessage;
    attachments(ids: string[]): Promise<Map<string, MessageAttachment>>;
  },
): Promise<FilterItem[]> {
  let items: FilterItem[];
  if (query.kind === 'link') {
    const rows = await db.query(LINK_ROWS_SQL, [roomId, tenant, tenant]);
    items = rows.flatMap((row) => linkItemsOf(read.message(row)));
  } else {
    const type = Object.keys(KIND_OF_TYPE).find((key) => KIND_OF_TYPE[key] === query.kind)!;
    const rows = await db.query(ATTACHMENT_ROWS_SQL, [roomId, type, tenant, tenant]);
    const seen = new Set<string>();
    const unique = rows.filter((row) => {
      const id = String(row.id);
      if (seen.has(id)) return false;
      seen.add(id);
      return true;
    });
    const attachments = await read.attachments(unique.map((row) => String(row.id)));
    items = unique.flatMap((row) => {
      const message = read.message(row);
      const attachment = attachments.get(message.id);
      const item = attachment ? attachmentItemOf(message, attachment) : null;
      return item ? [item] : [];
    });
  }
  const keyword = query.keyword?.trim() ?? '';
  const matched = keyword ? items.filter((item) => matchesKeyword(item, keyword)) : items;
  const limit = readNumber(query.limit);
  return limit !== undefined && limit >= 0 ? matched.slice(0, Math.floor(limit)) : matched;
}
