// Which mini-apps show where: the room placements, the app list and the sidebar frames.
import type { PexoItem } from './pexoItem';
import type { RecentUsage } from './recentUsage';

export type RoomPlacement =
  'Toolbar' | 'Extend' | 'Embed' | 'MessageMenu' | 'CustomerProfile' | 'ContactIndex';

export interface PlacementRoom {
  serviceNumberId?: string | null;
  businessId?: string | null;
  type?: string | null;
}

const ALIAS_GROUPS: ReadonlyArray<[readonly string[], readonly string[]]> = [
  [
    ['accountperson', 'friend', 'one', 'person'],
    ['person', 'one', 'friend'],
  ],
  [['lumosystem', 'tivrasystem', 'robot', 'system', 'systemchatroom'], ['system']],
  [
    ['business', 'taskroom'],
    ['business', 'object'],
  ],
  [['object'], ['business']],
  [
    ['businesscustomer', 'customeronline', 'serviceroom', 'servicenumbercustomer', 'services'],
    ['services'],
  ],
  [['businessemployee'], ['services', 'servicemember']],
  [
    ['businesssecretary', 'servicemember', 'servicenumberagent', 'servicenumberemployee'],
    ['servicemember'],
  ],
  [['discuss', 'group', 'groupowner', 'linegroup', 'servicenumbergroup'], ['group']],
];

const ALIASES = new Map<string, readonly string[]>(
  ALIAS_GROUPS.flatMap(([types, aliases]) => types.map((type) => [type, aliases] as const)),
);

/** The aliases of a room type: blanks, "_" and "-" removed, lower-cased, then looked up. */
export function roomTypeAliases(type: string): readonly string[] {
  const normalised = type.replace(/[\s_-]/g, '').toLowerCase();
  return ALIASES.get(normalised) ?? [normalised];
}

const EXTRA_LOCATIONS: Partial<Record<RoomPlacement, readonly string[]>> = {
  Toolbar: ['ChatRoomHeader'],
  Extend: ['ChatRoomExt', 'ExtMenu'],
  Embed: ['ObjectTitle'],
};

function locationQualifies(item: PexoItem, placement: RoomPlacement): boolean {
  const location = item.displayLocation;
  if (!location || location === placement) return true;
  return EXTRA_LOCATIONS[placement]?.includes(location) ?? false;
}

function serviceNumberQualifies(item: PexoItem, room: PlacementRoom): boolean {
  if (item.serviceNumberIds.length === 0) return true;
  const roomNumber = room.serviceNumberId || room.businessId;
  return Boolean(roomNumber) && item.serviceNumberIds.includes(roomNumber as string);
}

function roomTypeQualifies(item: PexoItem, room: PlacementRoom): boolean {
  if (item.roomTypes.length === 0) return true;
  if (!room.type) return false;
  const roomAliases = new Set(roomTypeAliases(room.type));
  return item.roomTypes.some((type) =>
    roomTypeAliases(type).some((alias) => roomAliases.has(alias)),
  );
}

function firstOfEachId(items: readonly PexoItem[]): PexoItem[] {
  const seen = new Set<string>();
  return items.filter((item) => {
    if (seen.has(item.id)) return false;
    seen.add(item.id);
    return true;
  });
}

/** The items of one room placement, most recently used first (server order on ties), each id once. */
export function forPlacement(
  items: readonly PexoItem[],
  placement: RoomPlacement,
  room: PlacementRoom,
  usage: RecentUsage,
): PexoItem[] {
  const kept = items.filter(
    (item) =>
      item.supportDevice === 'Desktop' &&
      item.displayType === 'Room' &&
      locationQualifies(item, placement) &&
      serviceNumberQualifies(item, room) &&
      roomTypeQualifies(item, room),
  );
  const ordered = kept
    .map((item, index) => ({ item, index, used: usage[item.id] ?? 0 }))
    .sort((a, b) => b.used - a.used || a.index - b.index)
    .map((entry) => entry.item);
  return firstOfEachId(ordered);
}

export function appListDisplayName(item: PexoItem): string {
  return item.displayName || item.title || item.name;
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** The app-list items matching a keyword, by display name. */
export function forAppList(items: readonly PexoItem[], keyword = ''): PexoItem[] {
  const needle = keyword.trim().toLowerCase();
  const listed = items.filter(
    (item) => item.supportDevice === 'Desktop' && item.displayType === 'AppList',
  );
  const matching = needle
    ? listed.filter((item) =>
        [
          item.displayName,
          item.title,
          item.name,
          item.description,
          item.url,
          item.appListName,
          item.appListDescription,
        ]
          .filter((part): part is string => typeof part === 'string')
          .join('\n')
          .toLowerCase()
          .includes(needle),
      )
    : listed;
  return [...matching].sort((a, b) =>
    collator.compare(appListDisplayName(a), appListDisplayName(b)),
  );
}

/** The sidebar's frame items, each id once. */
export function forFrames(items: readonly PexoItem[]): PexoItem[] {
  return firstOfEachId(
    items.filter((item) => item.supportDevice === 'Desktop' && item.displayType === 'Frame'),
  );
}
