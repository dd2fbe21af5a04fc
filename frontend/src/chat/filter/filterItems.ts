// The items of a room's filter panel: photos, videos and files from media messages, one link per
// distinct URL of a text message; the keyword match, month groups and link normalisation.
import type { ChatMessage } from '../chatTypes';
import { attachmentFileId } from '../messages/fileIds';

export type FilterTab = 'photos' | 'videos' | 'links' | 'files' | 'memos';
export type ItemTab = Exclude<FilterTab, 'memos'>;

export const FILTER_TABS: readonly FilterTab[] = ['photos', 'videos', 'links', 'files', 'memos'];
export const MAX_SELECTED = 9;

export interface FilterItem {
  id: string;
  tab: ItemTab;
  message: ChatMessage;
  createdAt: number;
  title: string;
  url?: string;
  fileId?: string;
  fileName?: string;
  fileUrl?: string;
  mimeType?: string;
  thumbnailUrl?: string;
}

const TAB_OF_TYPE: Partial<Record<ChatMessage['type'], ItemTab>> = {
  image: 'photos',
  video: 'videos',
  file: 'files',
};

const nonBlank = (value: string | undefined) => (value?.trim() ? value.trim() : undefined);

// a URL runs until white space, angle brackets, quotes or the full-width punctuation
const URL_PATTERN = /(?:https?:\/\/|www\.[^\s<>"'，。！？、./]+\.)[^\s<>"'，。！？、]*/gi;
const TRAILING = /[),.;:!?，。！？、]+$/;

/** The distinct URLs in a text, in order, with the text before each. */
export function linksIn(text: string): Array<{ url: string; before: string }> {
  const found: Array<{ url: string; before: string }> = [];
  for (const match of text.matchAll(URL_PATTERN)) {
    const url = match[0].replace(TRAILING, '');
    if (!url || found.some((entry) => entry.url === url)) continue;
    found.push({ url, before: text.slice(0, match.index).trim() });
  }
  return found;
}

/** The panel's items of the messages, newest first. */
export function filterItemsOf(messages: readonly ChatMessage[]): FilterItem[] {
  const items: FilterItem[] = [];
  for (const message of messages) {
    const tab = TAB_OF_TYPE[message.type];
    if (tab) {
      const attachment = message.attachment ?? {};
      items.push({
        id: message.id,
        tab,
        message,
        createdAt: message.createdAt,
        title: nonBlank(attachment.fileName) ?? message.text,
        fileId: attachmentFileId(attachment),
        fileName: nonBlank(attachment.fileName),
        fileUrl: nonBlank(attachment.fileUrl),
        mimeType: nonBlank(attachment.mimeType),
        thumbnailUrl: nonBlank(attachment.thumbnailUrl),
      });
      continue;
    }
    if (message.type !== 'text' && message.type !== 'at') continue;
    for (const link of linksIn(message.text)) {
      items.push({
        id: `${message.id}:${link.url}`,
        tab: 'links',
        message,
        createdAt: message.createdAt,
        title: link.before,
        url: link.url,
      });
    }
  }
  return items.sort((a, b) => b.createdAt - a.createdAt);
}

/** Whether an item matches the keyword (lower-cased and trimmed; empty matches all). */
export function matchesKeyword(item: FilterItem, keyword: string): boolean {
  const wanted = keyword.trim().toLowerCase();
  if (!wanted) return true;
  const fields =
    item.tab === 'files'
      ? [item.fileName]
      : item.tab === 'links'
        ? [item.url]
        : [item.title, item.message.text, item.url, item.fileName, item.fileUrl, item.mimeType];
  return fields.some((field) => field?.toLowerCase().includes(wanted));
}

/** Whether an item has something to show or send: a URL for links, a file id or URL otherwise. */
export const hasSource = (item: FilterItem) =>
  item.tab === 'links'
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
