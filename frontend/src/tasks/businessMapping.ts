// Server business records as task records, and the readable preview of message contents.
import { timeValue } from '@/sync/valueRules';
import { taskRoomIdOf, type TaskRecord } from './taskTypes';

export interface ServerBusiness {
  id?: string | null;
  businessId?: string | null;
  businessName?: string | null;
  businessDescription?: string | null;
  businessStatus?: string | null;
  businessEndTime?: unknown;
  businessCompleteTime?: unknown;
  ownerId?: string | null;
  mainRoomId?: string | null;
  createTime?: unknown;
  updateTime?: unknown;
  unreadCount?: number | null;
  isWarning?: boolean | null;
  status?: string | null;
  contactInfo?: { id?: string | null; name?: string | null; avatarId?: string | null } | null;
  lastMessage?: { content?: unknown; sourceType?: string | null; sendTime?: unknown } | null;
}

const SECONDS_BELOW = 100_000_000_000;

/** Numbers below 100,000,000,000 are seconds; text is read as a number first, else as a date. */
export function businessTime(value: unknown): number | undefined {
  const asNumber =
    typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))
      ? Number(value)
      : value;
  const time = timeValue(asNumber);
  if (time === null) return undefined;
  return typeof asNumber === 'number' && Math.abs(time) < SECONDS_BELOW ? time * 1000 : time;
}

const TEXT_KEYS = ['text', 'content', 'msg', 'title', 'description'] as const;

function parsed(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  const text = value.trim();
  if (!text.startsWith('{') && !text.startsWith('[')) return value;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return value;
  }
}

function mentionText(segments: unknown[], names: Record<string, string>): string | null {
  const looksLikeMentions = segments.every(
    (s) => s && typeof s === 'object' && 'objectType' in (s as Record<string, unknown>),
  );
  if (!looksLikeMentions) return null;
  return segments
    .map((segment) => {
      const s = segment as { objectType?: string; userIds?: string[]; content?: { text?: string } };
      const body = s.content?.text ?? '';
      if (s.objectType === 'All') return `@All ${body}`;
      const ids = s.userIds ?? [];
      const tags = ids.map((id) => `@${names[id] ?? id} `).join('');
      return `${tags}${body}`;
    })
    .join('')
    .trim();
}

/** The readable text of a content: mentions as "@" names, structures by their first text. */
export function readableText(
  value: unknown,
  names: Record<string, string> = {},
  depth = 0,
): string {
  const content = parsed(value);
  if (typeof content === 'string') return content;
  if (typeof content === 'number' || typeof content === 'boolean') return String(content);
  if (Array.isArray(content)) return mentionText(content, names) ?? '';
  if (!content || typeof content !== 'object' || depth >= 3) return '';
  const record = content as Record<string, unknown>;
  for (const key of TEXT_KEYS) {
    const inner = record[key];
    if (inner === undefined || inner === null) continue;
    const text = readableText(inner, names, depth + 1);
    if (text.trim()) return text;
  }
  return '';
}

export function rawContentText(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  return typeof value === 'string' ? value : JSON.stringify(value);
}

/** One list item at position `index` of the whole run. */
export function taskFromBusiness(
  item: ServerBusiness,
  index: number,
  now: number,
  names: Record<string, string> = {},
): TaskRecord {
  const id = item.id || item.businessId || taskRoomIdOf(String(index + 1));
  const businessId = item.businessId || item.id || id;
  const digits = businessId.match(/(\d+)(?!.*\d)/);
  const status =
    item.status === 'Delete'
      ? 'Delete'
      : item.businessStatus === 'Complete'
        ? 'completed'
        : 'in_progress';
  const createdAt = businessTime(item.createTime) ?? now;
  const lastUpdateTime = businessTime(item.updateTime) ?? createdAt;
  const content = item.lastMessage?.content;
  return {
    id,
    taskNumber: digits ? Number.parseInt(digits[1]!, 10) : index + 1,
    taskName: item.businessName?.trim() ? item.businessName : `Task ${index + 1}`,
    description: item.businessDescription ?? '',
    status,
    dueDate: businessTime(item.businessEndTime),
    businessId,
    customerId: item.contactInfo?.id ?? undefined,
    customerRoomId: item.mainRoomId ?? undefined,
    relatedChatRoomId: item.mainRoomId ?? undefined,
    taskRoomId: id,
    isPinned: false,
    isUrgent: item.isWarning === true,
    createdAt,
    lastUpdateTime,
    completedAt:
      status === 'completed'
        ? (businessTime(item.businessCompleteTime) ?? lastUpdateTime)
        : undefined,
    lastMessage:
      content === undefined || content === null ? undefined : readableText(content, names),
    lastMessageRaw: rawContentText(content),
    unreadCount: typeof item.unreadCount === 'number' ? item.unreadCount : 0,
    customerName: item.contactInfo?.name ?? undefined,
    customerAvatar: item.contactInfo?.avatarId ?? undefined,
    ownerId: item.ownerId ?? undefined,
    messages: [],
    members: [],
  };
}
