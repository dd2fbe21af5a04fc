// The rows of a message list: the optional top slot, a date separator before each calendar
// day's first message, the unread divider and the messages, with their height estimates.
import type { ChatMessage, ChatRoom } from '../chatTypes';

export type ListItem =
  | { kind: 'top'; key: string }
  | { kind: 'date'; key: string; day: DayLabel }
  | { kind: 'unread'; key: string }
  | {
      kind: 'message';
      key: string;
      message: ChatMessage;
      previous?: ChatMessage;
      next?: ChatMessage;
    };

export type DayLabel = { kind: 'today' } | { kind: 'yesterday' } | { kind: 'date'; text: string };

const pad = (n: number) => String(n).padStart(2, '0');
const dayKey = (date: Date) => `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;

export function dayLabelOf(timestamp: number, now: Date): DayLabel {
  const date = new Date(timestamp);
  if (dayKey(date) === dayKey(now)) return { kind: 'today' };
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (dayKey(date) === dayKey(yesterday)) return { kind: 'yesterday' };
  return {
    kind: 'date',
    text: `${date.getFullYear()}/${pad(date.getMonth() + 1)}/${pad(date.getDate())}`,
  };
}

const isOwn = (message: ChatMessage, ownIds: ReadonlySet<string>) =>
  Boolean(message.senderId && ownIds.has(message.senderId));

/**
 * The first unread message the divider stands before: after the known read boundary the first
 * message not the user's own; else counting `unreadCount` foreign messages back from the end.
 */
export function dividerMessageId(
  messages: readonly ChatMessage[],
  room: Pick<ChatRoom, 'lastReadMessageId' | 'unreadCount'>,
  ownIds: ReadonlySet<string>,
): string | null {
  const boundary = room.lastReadMessageId
    ? messages.findIndex((message) => message.id === room.lastReadMessageId)
    : -1;
  if (boundary >= 0 && boundary < messages.length - 1) {
    return messages.slice(boundary + 1).find((message) => !isOwn(message, ownIds))?.id ?? null;
  }
  if (boundary === messages.length - 1 && boundary >= 0) return null;
  let remaining = Math.floor(room.unreadCount ?? 0);
  if (remaining <= 0) return null;
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const message = messages[i]!;
    if (isOwn(message, ownIds)) continue;
    remaining -= 1;
    if (remaining === 0) return message.id;
  }
  return null;
}

type MessageListItem = Extract<ListItem, { kind: 'message' }>;

/**
 * The message items of an earlier build, by message: a message whose neighbours are the same
 * keeps its item, so a new page allocates items for its own messages only.
 */
export type ListItemCache = WeakMap<ChatMessage, MessageListItem>;

export function buildListItems(
  messages: readonly ChatMessage[],
  options: {
    now: Date;
    dividerBeforeId?: string | null;
    topSlot?: boolean;
    cache?: ListItemCache;
  },
): ListItem[] {
  const items: ListItem[] = options.topSlot ? [{ kind: 'top', key: 'top' }] : [];
  const sorted = [...messages].sort((a, b) => a.createdAt - b.createdAt);
  const cache = options.cache;
  let day: string | null = null;
  sorted.forEach((message, index) => {
    const key = dayKey(new Date(message.createdAt));
    if (key !== day) {
      day = key;
      items.push({
        kind: 'date',
        key: `date:${key}`,
        day: dayLabelOf(message.createdAt, options.now),
      });
    }
    if (message.id === options.dividerBeforeId) items.push({ kind: 'unread', key: 'unread' });
    const previous = sorted[index - 1];
    const next = sorted[index + 1];
    const known = cache?.get(message);
    if (known && known.previous === previous && known.next === next) {
      items.push(known);
      return;
    }
    const item: MessageListItem = { kind: 'message', key: message.id, message, previous, next };
    cache?.set(message, item);
    items.push(item);
  });
  return items;
}

const TYPE_ESTIMATES: Partial<Record<ChatMessage['type'], number>> = {
  text: 120,
  at: 120,
  system: 72,
  event: 72,
  recall: 72,
  video: 304 + 24,
  sticker: 180 + 24,
  template: 280,
  json: 280,
  voice: 140,
  file: 140,
  location: 220,
};
const IMAGE_MAX_WIDTH = 560;
const IMAGE_DEFAULT_HEIGHT = 200;

function imageHeight(message: ChatMessage): number {
  const { width, height } = message.attachment ?? {};
  if (!width || !height || width <= 0 || height <= 0) return IMAGE_DEFAULT_HEIGHT;
  return Math.round(height * Math.min(1, IMAGE_MAX_WIDTH / width));
}

/** The height an item is laid out with before it is measured. */
export function estimateHeight(item: ListItem): number {
  switch (item.kind) {
    case 'top':
      return 48;
    case 'date':
      return 36;
    case 'unread':
      return 44;
    case 'message':
      if (item.message.type === 'image') return imageHeight(item.message) + 24;
      return TYPE_ESTIMATES[item.message.type] ?? 120;
  }
}

const LEARNED_AFTER = 3;

const learnedKindOf = (item: ListItem): string | null =>
  item.kind !== 'message' ? item.kind : item.message.type === 'image' ? null : item.message.type;

/**
 * The heights items are laid out with before they are measured. Each item keeps the first one it
 * was given, so that learning moves no item already laid out; that is the mean measured height
 * of its kind once a few of them were measured (a picture's follows its own size), else
 * `estimateHeight`. Closer estimates let fewer rows be measured again and fewer corrections
 * follow a page or a scroll.
 */
export class ItemEstimates {
  private readonly given = new Map<string, number>();
  private readonly learned = new Map<string, { sum: number; count: number }>();

  of(item: ListItem): number {
    const known = this.given.get(item.key);
    if (known !== undefined) return known;
    const kind = learnedKindOf(item);
    const seen = kind === null ? undefined : this.learned.get(kind);
    const height =
      seen && seen.count >= LEARNED_AFTER
        ? Math.round(seen.sum / seen.count)
        : estimateHeight(item);
    this.given.set(item.key, height);
    return height;
  }

  /** An item's first measured height. */
  learn(item: ListItem, height: number): void {
    const kind = learnedKindOf(item);
    if (kind === null) return;
    const seen = this.learned.get(kind) ?? { sum: 0, count: 0 };
    this.learned.set(kind, { sum: seen.sum + height, count: seen.count + 1 });
  }

  clear(): void {
    this.given.clear();
    this.learned.clear();
  }
}

/**
 * How many messages came after `leftAtId`, the last one shown when the user scrolled up. An own
 * message still waiting for its answer is not counted: its delivered copy may already stand beside
 * it, and the answer puts one message in place of both.
 */
export function newMessageCount(messages: readonly ChatMessage[], leftAtId: string | null): number {
  if (!leftAtId) return 0;
  const index = messages.findIndex((message) => message.id === leftAtId);
  if (index < 0) return 0;
  return messages.slice(index + 1).filter((message) => message.status !== 'sending').length;
}
