// Mini-app records as the client keeps them, built from the server's list entries.

export type PexoDisplayType = 'AppList' | 'Frame' | 'Room' | 'Embed' | 'Popup';

export interface PexoItem {
  id: string;
  name: string;
  title: string;
  displayName: string;
  url: string;
  description?: string;
  appListId?: string;
  appListName?: string;
  displayType?: PexoDisplayType;
  displayLocation?: string;
  supportDevice: string;
  serviceNumberIds: string[];
  roomTypes: string[];
  popupSize?: string;
  preventDefaultClose: boolean;
  pictureUrl?: string;
  pictureId?: string;
  appListDescription?: string;
  appListPictureUrl?: string;
  appListPictureId?: string;
  notReadNumber?: number;
  unreadNumber?: number;
  showDot?: boolean;
  showBadge?: boolean;
  source: Record<string, unknown>;
}

const DISPLAY_TYPES: readonly PexoDisplayType[] = ['AppList', 'Frame', 'Room', 'Embed', 'Popup'];

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function trimmed(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function textList(value: unknown): string[] {
  if (Array.isArray(value))
    return value.filter((entry): entry is string => typeof entry === 'string');
  if (typeof value === 'string' && value.trim()) return [value];
  return [];
}

function displayTypeOf(value: unknown): PexoDisplayType | undefined {
  if (typeof value !== 'string') return undefined;
  const lowered = value.trim().toLowerCase();
  return DISPLAY_TYPES.find((type) => type.toLowerCase() === lowered);
}

function optional<K extends string, V>(key: K, value: V | undefined): Partial<Record<K, V>> {
  return value === undefined ? {} : ({ [key]: value } as Record<K, V>);
}

function numberOf(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function booleanOf(value: unknown): boolean | undefined {
  return typeof value === 'boolean' ? value : undefined;
}

/** One server entry as a mini-app; null for entries without an id. */
export function pexoItemFromServer(source: Record<string, unknown>): PexoItem | null {
  const id =
    typeof source.id === 'string'
      ? source.id
      : typeof source.id === 'number'
        ? String(source.id)
        : '';
  if (!id) return null;
  const name = trimmed(source.name) || id;
  const title = trimmed(source.displayName) || trimmed(source.name) || id;
  return {
    id,
    name,
    title,
    displayName: title,
    url: text(source.endPointUrl) ?? '',
    ...optional('description', text(source.description)),
    ...optional('appListId', text(source.extraId)),
    ...optional('appListName', text(source.extraKey)),
    ...optional('displayType', displayTypeOf(source.displayType)),
    ...optional('displayLocation', text(source.displayLocation) || undefined),
    supportDevice: text(source.supportDevice) ?? '',
    serviceNumberIds: textList(source.serviceNumberIds),
    roomTypes: textList(source.roomType),
    ...optional('popupSize', text(source.popupSize)),
    preventDefaultClose: source.preventDefaultClose === true,
    ...optional('pictureUrl', text(source.pictureUrl) || undefined),
    ...optional('pictureId', text(source.pictureId) || undefined),
    ...optional('appListDescription', text(source.appListDescription)),
    ...optional('appListPictureUrl', text(source.appListPictureUrl)),
    ...optional('appListPictureId', text(source.appListPictureId)),
    ...optional('notReadNumber', numberOf(source.notReadNumber)),
    ...optional('unreadNumber', numberOf(source.unreadNumber)),
    ...optional('showDot', booleanOf(source.showDot)),
    ...optional('showBadge', booleanOf(source.showBadge)),
    source,
  };
}

/** The kept mini-apps of a server list: entries with an id, for the desktop. */
export function pexoItemsFromServer(list: unknown): PexoItem[] {
  if (!Array.isArray(list)) return [];
  const items: PexoItem[] = [];
  for (const entry of list) {
    if (!entry || typeof entry !== 'object') continue;
    const item = pexoItemFromServer(entry as Record<string, unknown>);
    if (item && item.supportDevice === 'Desktop') items.push(item);
  }
  return items;
}
