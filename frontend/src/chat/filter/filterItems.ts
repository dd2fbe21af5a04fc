// The filter panel's tabs and the rules on the room's items: which can be selected, month groups,
// the message behind an item, and how a link is opened.
import type { ChatMessage } from '../chatTypes';
import type { FilterItem, FilterKind } from '../roomFilterItems';

export type { FilterItem };

export type FilterTab = 'photos' | 'videos' | 'links' | 'files' | 'memos';
export type ItemTab = Exclude<FilterTab, 'memos'>;

export const FILTER_TABS: readonly FilterTab[] = ['photos', 'videos', 'links', 'files', 'memos'];
export const MAX_SELECTED = 9;

/** The facade's item kind of each tab. */
export const KIND_OF_TAB: Record<ItemTab, FilterKind> = {
  photos: 'photo',
  videos: 'video',
  links: 'link',
  files: 'file',
};

const TYPE_OF_KIND: Record<FilterKind, ChatMessage['type']> = {
  photo: 'image',
  video: 'video',
  file: 'file',
  link: 'text',
};

/** The item's message as the media layer knows it (for previews and downloads). */
export function messageOfItem(item: FilterItem): ChatMessage {
  const message: ChatMessage = {
    id: item.messageId,
    roomId: item.roomId,
    sender: 'customer',
    type: TYPE_OF_KIND[item.kind],
    text: item.text ?? '',
    createdAt: item.createdAt,
    sequence: item.sequence,
    status: 'sent',
  };
  if (item.kind !== 'link')
    message.attachment = {
      fileId: item.fileId,
      fileName: item.fileName,
      fileSize: item.fileSize,
      fileUrl: item.fileUrl,
      thumbnailUrl: item.thumbnailUrl,
      mimeType: item.mediaType,
      width: item.width,
      height: item.height,
      duration: item.duration,
    };
  return message;
}

/** Whether an item has something to show or send: a URL for links, a file id or URL otherwise. */
export const hasSource = (item: FilterItem) =>
  item.kind === 'link'
    ? Boolean(item.url)
    : Boolean(item.fileId || item.fileUrl || item.thumbnailUrl);

const pad = (n: number) => String(n).padStart(2, '0');
export const monthOf = (time: number) => {
  const date = new Date(time);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}`;
};

/** Items grouped by month, newest month first, keeping the items' order inside each. */
export function byMonth(
  items: readonly FilterItem[],
): Array<{ month: string; items: FilterItem[] }> {
  const groups = new Map<string, FilterItem[]>();
  for (const item of [...items].sort((a, b) => b.createdAt - a.createdAt)) {
    const month = monthOf(item.createdAt);
    groups.set(month, [...(groups.get(month) ?? []), item]);
  }
  return [...groups.entries()].map(([month, list]) => ({ month, items: list }));
}

const KEPT_SCHEMES = ['http://', 'https://', 'mailto:', 'tel:', 'ftp://'];

/** A link as opened: known schemes kept, "//" given "https:", anything else "https://". */
export function normalizeLink(url: string): string | null {
  const trimmed = url.trim();
  if (!trimmed) return null;
  if (KEPT_SCHEMES.some((scheme) => trimmed.toLowerCase().startsWith(scheme))) return trimmed;
  if (trimmed.startsWith('//')) return `https:${trimmed}`;
  return `https://${trimmed}`;
}
