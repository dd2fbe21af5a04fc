// The group list: its pages from the local database, the reload after a room became or stopped
// being a group, and the background sync of LINE groups from the server.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import type { LineGroupCursor } from '../chatLocal';
import type { ChatRoom } from '../chatTypes';
import {
  LINE_GROUP_PAGE_SIZE,
  familyScopeKey,
  pagingOf,
  pagingWith,
  useRoomListStore,
} from '../stores/roomListStore';
import { openRoomIdsOf } from '../stores/windowStore';
import { tracked } from './chatBackground';
import { mergeInto, snapshotsWith } from './roomPlacement';

const log = createLogger('ChatStore');

const get = () => useRoomListStore.getState();
const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

let generation = 0;
let reloadTimer: ReturnType<typeof setTimeout> | null = null;
let loadingMore = false;

/** Reads the groups again once the current task ends (many moves, one reload). */
export function scheduleLineGroupReload(): void {
  if (reloadTimer) return;
  reloadTimer = setTimeout(() => {
    reloadTimer = null;
    void reloadLineGroupRoomsFromDb();
  }, 0);
}

/** Drops the scheduled reload and makes every read under way stale (scope change, reset). */
export function dropLineGroupRuns(): void {
  if (reloadTimer) clearTimeout(reloadTimer);
  reloadTimer = null;
  generation += 1;
  loadingMore = false;
}

export async function reloadLineGroupRoomsFromDb(): Promise<void> {
  const run = ++generation;
  const key = familyScopeKey('lineGroup');
  const limit = Math.max(LINE_GROUP_PAGE_SIZE, get().lineGroupRooms.length);
  try {
    const chat = chatRepository();
    const [page, total] = await Promise.all([
      chat.listLineGroupChatRoomsWithPagination({ limit }),
      chat.countLineGroupChatRooms(),
    ]);
    if (run !== generation || key !== familyScopeKey('lineGroup')) return;
    applyLineGroups(page.rooms, page.hasMore, total, key, true);
  } catch (error) {
    log.warn('line group reload failed', { error: errorText(error, '') });
  }
}

/** Puts a page of groups into the list of scope `key` (`replace`: as its first page). */
export function applyLineGroups(
  rooms: ChatRoom[],
  hasMore: boolean,
  total: number,
  key: string,
  replace: boolean,
): void {
  const state = get();
  const base = replace || state.lineGroupScopeKey !== key ? [] : state.lineGroupRooms;
  const merged = mergeInto(base, rooms, state, openRoomIdsOf());
  useRoomListStore.setState({
    lineGroupRooms: merged,
    lineGroupScopeKey: key,
    paging: pagingWith(state.paging, 'lineGroup', key, { hasMore, total }),
    roomSnapshotsById: snapshotsWith(state, merged),
  });
}

/** Syncs the LINE groups from the server in the background, then reads the list again. */
export function runLineGroupSync(force = false): void {
  void tracked(
    chatRepository()
      .syncLineGroupRooms({ forceFullSync: force })
      .then(() => reloadLineGroupRoomsFromDb())
      .catch((error: unknown) =>
        log.warn('[LineGroupSync] background sync failed', { error: errorText(error, '') }),
      ),
  );
}

async function loadMoreLineGroups(): Promise<void> {
  const key = familyScopeKey('lineGroup');
  const state = get();
  if (loadingMore || pagingOf(state, 'lineGroup', key)?.hasMore === false) return;
  const last =
    state.lineGroupScopeKey === key
      ? state.lineGroupRooms[state.lineGroupRooms.length - 1]
      : undefined;
  loadingMore = true;
  try {
    const cursor: LineGroupCursor | null = last
      ? { updateTime: last.updateTime, time: last.time, id: last.id, status: last.status }
      : null;
    const page = await chatRepository().listLineGroupChatRoomsWithPagination({
      limit: LINE_GROUP_PAGE_SIZE,
      cursor,
    });
    if (familyScopeKey('lineGroup') !== key) return;
    const now = get();
    const total = pagingOf(now, 'lineGroup', now.lineGroupScopeKey)?.total;
    applyLineGroups(page.rooms, page.hasMore, total ?? page.rooms.length, key, false);
  } catch (error) {
    log.warn('load more line groups failed', { error: errorText(error, '') });
  } finally {
    loadingMore = false;
  }
}

/** The next page of the groups, waited for by `whenChatIdle`. */
export const loadMoreLineGroupRooms = () => tracked(loadMoreLineGroups());
