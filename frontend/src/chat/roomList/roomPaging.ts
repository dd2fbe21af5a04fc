// The next page of the in-service, robot and processed lists, from the cursor remembered for
// the current scope; one page at a time per family.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { currentEmployeeId } from '../chatScope';
import { byNewest, splitProcessingAndDone } from '../roomMerge';
import {
  currentProcessingSnapshot,
  familyScopeKey,
  pagingOf,
  pagingWith,
  useRoomListStore,
  type RoomListState,
  type ScopePaging,
  type ScopeSnapshot,
} from '../stores/roomListStore';
import { openRoomIdsOf } from '../stores/windowStore';
import { tracked } from './chatBackground';
import { errorText, fetchProcessing, numberOr } from './roomLoading';
import { mergeInto, snapshotsWith, withoutDeleted } from './roomPlacement';

const log = createLogger('ChatStore');

const get = () => useRoomListStore.getState();
const busy = { processing: false, robot: false, done: false };

/** Forgets the pages under way (scope change, reset). */
export function dropPaging(): void {
  busy.processing = busy.robot = busy.done = false;
}

async function loadMoreProcessing(): Promise<void> {
  const state = get();
  const key = state.processingScopeKey;
  if (busy.processing || !key || pagingOf(state, 'processing', key)?.hasMore === false) return;
  busy.processing = true;
  try {
    const snapshot = currentProcessingSnapshot(state);
    const scopeName = snapshot?.scope ?? 'all';
    const page = await fetchProcessing(
      scopeName,
      scopeName === 'mine' ? currentEmployeeId() : null,
      pagingOf(state, 'processing', key)?.cursor ?? 0,
    );
    const active = await chatRepository().hydrateRoomsWithCrmProjection(page.rooms);
    const inSnapshot = new Set(snapshot?.roomIds);
    const previous = get().rooms.filter(
      (room) =>
        inSnapshot.has(room.id) &&
        room.sessionStatus &&
        ['AgentActive', 'DistributeActive'].includes(room.sessionStatus),
    );
    const split = splitProcessingAndDone([...previous, ...active], []);
    const now = get();
    if (now.processingScopeKey !== key) return;
    const merged = withoutDeleted(mergeInto(now.rooms, split.active, now, openRoomIdsOf()));
    const ids = [
      ...new Set([
        ...(currentProcessingSnapshot(now)?.roomIds ?? []),
        ...active.map((room) => room.id),
      ]),
    ];
    const nextSnapshot: ScopeSnapshot = { scope: scopeName, roomIds: ids };
    useRoomListStore.setState({
      rooms: merged,
      roomSnapshotsById: snapshotsWith(now, merged),
      processingSnapshots: { ...now.processingSnapshots, [key]: nextSnapshot },
      paging: pagingWith(now.paging, 'processing', key, {
        cursor: numberOr(page.cursor),
        hasMore: page.hasMore,
        total: Math.max(0, numberOr(page.totalCount, ids.length) - split.movedToDone),
      }),
    });
  } catch (error) {
    log.warn('load more in-service rooms failed', { error: errorText(error, '') });
  } finally {
    busy.processing = false;
  }
}

async function loadMoreFamily(family: 'robot' | 'done'): Promise<void> {
  const key = familyScopeKey(family);
  const state = get();
  if (busy[family] || pagingOf(state, family, key)?.hasMore === false) return;
  busy[family] = true;
  try {
    const chat = chatRepository();
    const cursor = pagingOf(state, family, key)?.cursor ?? 0;
    const page =
      family === 'robot' ? await chat.fetchRobotRooms(cursor) : await chat.fetchDoneRooms(cursor);
    const rooms = await chat.hydrateRoomsWithCrmProjection(page.rooms);
    const now = get();
    const open = openRoomIdsOf();
    const patch: Partial<RoomListState> = {};
    if (family === 'robot') {
      patch.robotRooms = withoutDeleted(mergeInto(now.robotRooms, rooms, now, open)).sort(byNewest);
    } else {
      patch.rooms = withoutDeleted(mergeInto(now.rooms, rooms, now, open));
    }
    patch.roomSnapshotsById = snapshotsWith(now, rooms);
    const next: Partial<ScopePaging> = { cursor: numberOr(page.cursor), hasMore: page.hasMore };
    if (typeof page.totalCount === 'number') next.total = page.totalCount;
    patch.paging = pagingWith(now.paging, family, key, next);
    useRoomListStore.setState(patch);
  } catch (error) {
    log.warn(`load more ${family} rooms failed`, { error: errorText(error, '') });
  } finally {
    busy[family] = false;
  }
}

// the next page of each tab, waited for by `whenChatIdle`
export const loadMoreProcessingRooms = () => tracked(loadMoreProcessing());
export const loadMoreRobotRooms = () => tracked(loadMoreFamily('robot'));
export const loadMoreDoneRooms = () => tracked(loadMoreFamily('done'));
