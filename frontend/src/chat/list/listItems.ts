// The rows of a message list: the optional top slot, a date separator before each calendar
// day's first message, the unread divider and the messages, with their height estimates.
import { keptPerObject } from '@/lib/keptPerObject';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { startsGroup } from '../messages/displayModel';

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

// a message's calendar day, kept per message: each page put in front builds the list again
const dayKeyOf = keptPerObject((_message: ChatMessage, createdAt: number) =>
  dayKey(new Date(createdAt)),
);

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
    const key = dayKeyOf(message, message.createdAt);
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

// The kinds an item's height is learnt under, the closest first. A message that starts a sender
// group carries the avatar and the name and stands taller than the ones after it; one sender's
// messages stand on one side, with or without the name: each sender's are learnt apart too.
function learnedKindsOf(item: ListItem): string[] {
  if (item.kind !== 'message') return [item.kind];
  if (item.message.type === 'image') return [];
  const kind = `${item.message.type}:${startsGroup(item.message, item.previous) ? 'first' : 'next'}`;
  const sender = item.message.senderId ?? `kind:${item.message.sender}`;
  return [`${kind}:${sender}`, kind];
}

/**
 * The messages that start their sender group in one build of the items and not in the other, or
 * the other way round: the oldest message once a page is put in front of it, a message whose
 * neighbour was removed. Their rows change height.
 */
export function regroupedKeys(before: readonly ListItem[], after: readonly ListItem[]): string[] {
  const earlier = new Map<string, MessageListItem>();
  for (const item of before) if (item.kind === 'message') earlier.set(item.key, item);
  const keys: string[] = [];
  for (const item of after) {
    if (item.kind !== 'message') continue;
    const old = earlier.get(item.key);
    if (!old || old === item) continue;
    if (startsGroup(old.message, old.previous) !== startsGroup(item.message, item.previous))
      keys.push(item.key);
  }
  return keys;
}

/**
 * The heights items are laid out with before they are measured. Each item keeps the first one it
 * was given, so that learning moves no item already laid out; that is the mean measured height
 * of its kind once a few of them were measured (a picture's follows its own size; the first
 * message of a sender group and the ones after it, and each sender's, are kinds apart), else
 * `estimateHeight`. Closer estimates let fewer rows be measured again and fewer corrections
 * follow a page or a scroll.
 */
export class ItemEstimates {
  private readonly given = new Map<string, number>();
  private readonly learned = new Map<string, { sum: number; count: number }>();

  of(item: ListItem): number {
    const known = this.given.get(item.key);
    if (known !== undefined) return known;
    const seen = learnedKindsOf(item)
      .map((kind) => this.learned.get(kind))
      .find((learned) => learned && learned.count >= LEARNED_AFTER);
    const height = seen ? Math.round(seen.sum / seen.count) : estimateHeight(item);
    this.given.set(item.key, height);
    return height;
  }

  /** Forgets the height an item was given: its next one follows what was learnt since. */
  forget(key: string): void {
    this.given.delete(key);
  }

  /** An item's first measured height. */
  learn(item: ListItem, height: number): void {
    for (const kind of learnedKindsOf(item)) {
      const seen = this.learned.get(kind) ?? { sum: 0, count: 0 };
      this.learned.set(kind, { sum: seen.sum + height, count: seen.count + 1 });
    }
  }

  clear(): void {
    this.given.clear();
    this.learned.clear();
  }
}

/**
 * The items not measured yet given their estimates again, from what has been learnt since they
 * were given (`shown`: the heights the list used, item by item). Answers whether any changed and
 * the change of the items above an index, by which the scroll moves to keep what is shown.
 */
export function reestimated(
  items: readonly ListItem[],
  shown: readonly number[],
  measured: ReadonlyMap<string, number>,
  estimates: ItemEstimates,
): { changed: boolean; above(index: number): number } {
  const deltas = new Array<number>(items.length).fill(0);
  let changed = false;
  items.forEach((item, index) => {
    if (measured.has(item.key)) return;
    estimates.forget(item.key);
    deltas[index] = estimates.of(item) - (shown[index] ?? 0);
    if (deltas[index] !== 0) changed = true;
  });
  return {
    changed,
    above: (index) => deltas.slice(0, Math.max(0, index)).reduce((sum, delta) => sum + delta, 0),
  };
}

/**
 * How many messages came after `leftAtId`, the last one shown when the user scrolled up. An own
 * message still waiting for its answer is not counted: its delivered copy may already stand beside
 * it, and the answer puts one message in place of both.
 */
export function newMessageCount(messages: readonly ChatMessage[], leftAtId: string | null): number {
  if (!leftAtId) return 0;
  // counted from the end: the list asks on every render while the user reads older messages
  let count = 0;
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const message = messages[i]!;
    if (message.id === leftAtId) return count;
    if (message.status !== 'sending') count += 1;
  }
  return 0;
}
