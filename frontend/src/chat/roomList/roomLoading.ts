// Loading the room lists: the first load from the local database, the server refresh of every
// family, and the in-service list of one scope. Each is single-flight.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { currentEmployeeId } from '../chatScope';
import type { ChatRoom } from '../chatTypes';
import { realtimeRunning, startRealtimeSync } from '../incoming/realtimeSync';
import { byNewest, splitProcessingAndDone } from '../roomMerge';
import {
  LINE_GROUP_PAGE_SIZE,
  currentProcessingSnapshot,
  familyScopeKey,
  pagingOf,
  pagingWith,
  processingScopeKey,
  useRoomListStore,
  type ProcessingScope,
  type RoomListState,
  type ScopeSnapshot,
} from '../stores/roomListStore';
import { openRoomIdsOf } from '../stores/windowStore';
import { tracked } from './chatBackground';
import { refreshEmployeeDirectory } from './employeeDirectory';
import { applyLineGroups, runLineGroupSync } from './lineGroupRooms';
import { listGeneration } from './listGeneration';
import { inRooms, mergeInto, snapshotsWith, withoutDeleted } from './roomPlacement';
import { prefetchMessages } from './roomPrefetch';
import { startRoomSnapshotListener } from './roomSnapshotListener';

const log = createLogger('ChatStore');

const get = () => useRoomListStore.getState();
const set = (patch: Partial<RoomListState>) => useRoomListStore.setState(patch);
export const numberOr = (value: unknown, fallback = 0) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
export const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

let loadFlight: Promise<void> | null = null;
let refreshFlight: Promise<void> | null = null;
const processingFlights = new Map<string, Promise<void>>();
let processingGeneration = 0;

/** Forgets the loads under way; their answers are dropped (scope change, reset). */
export function dropRoomLoads(): void {
  loadFlight = null;
  refreshFlight = null;
  processingFlights.clear();
  processingGeneration += 1;
}

/** Resolves once the room load under way, if any, has ended (failed or not). */
export function whenRoomsLoaded(): Promise<void> {
  return (loadFlight ?? Promise.resolve()).catch(() => undefined);
}

export function loadRooms(options: { silent?: boolean; source?: string } = {}): Promise<void> {
  if (loadFlight) return loadFlight;
  const run = (async () => {
    const hadRooms = get().rooms.length > 0;
    if (!hadRooms) set({ status: 'loading' });
    if (!realtimeRunning()) startRealtimeSync();
    startRoomSnapshotListener();
    const chat = chatRepository();
    const key = familyScopeKey('lineGroup');
    try {
      const [mine, robot, groups, groupCount, basic] = await Promise.all([
        chat.listMyChatRooms(),
        chat.listRobotChatRooms(),
        chat.listLineGroupChatRoomsWithPagination({ limit: LINE_GROUP_PAGE_SIZE }),
        chat.countLineGroupChatRooms(),
        chat.listBasicChatRooms(),
      ]);
      const state = get();
      const open = openRoomIdsOf();
      const rooms = withoutDeleted(
        mergeInto(state.rooms, [...mine, ...robot, ...basic].filter(inRooms), state, open),
      );
      const robotRooms = withoutDeleted(mergeInto([], robot, state, open)).sort(byNewest);
      const robotKey = familyScopeKey('robot');
      // until the server reports the robot total, the robot rows read are counted
      const robotTotal = pagingOf(state, 'robot', robotKey)?.total ?? robotRooms.length;
      set({
        rooms,
        robotRooms,
        roomSnapshotsById: snapshotsWith(state, [...rooms, ...robotRooms]),
        paging: pagingWith(state.paging, 'robot', robotKey, { total: robotTotal }),
        status: 'success',
        errorMessage: null,
      });
      applyLineGroups(groups.rooms, groups.hasMore, groupCount, key, true);
      void tracked(prefetchMessages(rooms));
      void refreshEmployeeDirectory();
    } catch (error) {
      log.error('local room load failed', { error: errorText(error, '') });
      if (get().rooms.length === 0)
        set({ status: 'error', errorMessage: errorText(error, '加载聊天室失败') });
      return;
    }
    if (!(options.silent && hadRooms)) {
      await refreshFromServer({ source: options.source ?? 'loadRooms' }).catch(() => undefined);
    }
  })().finally(() => {
    loadFlight = null;
  });
  loadFlight = run;
  return tracked(run);
}

async function basicRoomsFromServer(): Promise<ChatRoom[]> {
  const chat = chatRepository();
  const rooms = await Promise.all(
    chat.basicRoomIds().map(async (id) => {
      const room = await chat.fetchRoomSnapshot(id);
      if (!room) log.warn('[BasicRoomList][roomItem-error]', { roomId: id });
      return room;
    }),
  );
  return rooms.filter((room): room is ChatRoom => room !== null);
}

function currentProcessingScope(): { scope: ProcessingScope; memberId: string | null } {
  const chosen = currentProcessingSnapshot(get())?.scope ?? 'all';
  return { scope: chosen, memberId: chosen === 'mine' ? currentEmployeeId() : null };
}

/** One page of the in-service rooms of a scope from the weight `weight` on. */
export async function fetchProcessing(
  scopeName: ProcessingScope,
  memberId: string | null,
  weight: number,
) {
  if (scopeName === 'mine' && !memberId) {
    log.warn('[WeightSyncRoomList][mine-missing-memberId]');
    return { rooms: [], totalCount: 0, cursor: 0, hasMore: false };
  }
  return chatRepository().fetchProcessingRooms({
    weight,
    memberId: scopeName === 'mine' ? memberId : undefined,
  });
}

export function refreshFromServer(
  options: { resetPagination?: boolean; source?: string } = {},
): Promise<void> {
  if (refreshFlight) return refreshFlight;
  const generation = listGeneration();
  const run = (async () => {
    set({ status: 'loading' });
    const chat = chatRepository();
    const { scope: scopeName, memberId } = currentProcessingScope();
    const robotKey = familyScopeKey('robot');
    const doneKey = familyScopeKey('done');
    const pKey = processingScopeKey(scopeName, memberId);
    const state0 = get();
    const cursorOf = (family: 'robot' | 'done', key: string) =>
      options.resetPagination ? 0 : (pagingOf(state0, family, key)?.cursor ?? 0);
    try {
      const [processing, done, robot, basic] = await Promise.all([
        fetchProcessing(scopeName, memberId, 0),
        chat.fetchDoneRooms(cursorOf('done', doneKey)),
        chat.fetchRobotRooms(cursorOf('robot', robotKey)),
        basicRoomsFromServer(),
      ]);
      if (generation !== listGeneration()) return;
      const [active, processed] = await Promise.all([
        chat.hydrateRoomsWithCrmProjection(processing.rooms),
        chat.hydrateRoomsWithCrmProjection(done.rooms),
      ]);
      const split = splitProcessingAndDone(active, processed);
      const state = get();
      const open = openRoomIdsOf();
      const robotRows = robot.rooms.filter((room) => {
        const local = state.roomSnapshotsById[room.id];
        if (local?.sessionStatus === 'AgentActive' && room.sessionStatus === 'RobotActive') {
          log.error('error stale robot room overwrite', {
            roomId: room.id,
            local: local.sessionStatus,
            incoming: room.sessionStatus,
          });
          return false;
        }
        return true;
      });
      const base = options.resetPagination
        ? state.rooms.filter((room) => open.includes(room.id))
        : state.rooms;
      const merged = withoutDeleted(
        mergeInto(base, [...split.done, ...split.active, ...basic], state, open),
      );
      const robotRooms = withoutDeleted(
        mergeInto(options.resetPagination ? [] : state.robotRooms, robotRows, state, open),
      ).sort(byNewest);
      const processingTotal = Math.max(
        0,
        numberOr(processing.totalCount, split.active.length) - split.movedToDone,
      );
      const robotTotal = numberOr(robot.totalCount, robotRooms.length);
      const doneTotal = numberOr(done.totalCount, split.done.length);
      const snapshot: ScopeSnapshot = {
        scope: scopeName,
        roomIds: split.active.map((room) => room.id),
      };
      let paging = pagingWith(state.paging, 'processing', pKey, {
        cursor: numberOr(processing.cursor),
        hasMore: processing.hasMore,
        total: processingTotal,
      });
      paging = pagingWith(paging, 'robot', robotKey, {
        cursor: numberOr(robot.cursor),
        hasMore: robot.hasMore,
        total: robotTotal,
      });
      paging = pagingWith(paging, 'done', doneKey, {
        cursor: numberOr(done.cursor),
        hasMore: done.hasMore,
        total: doneTotal,
      });
      set({
        rooms: merged,
        robotRooms,
        roomSnapshotsById: snapshotsWith(state, [...merged, ...robotRooms]),
        processingScopeKey: pKey,
        processingSnapshots: { ...state.processingSnapshots, [pKey]: snapshot },
        paging,
        status: 'success',
        errorMessage: null,
      });
      log.info('[ChatListCounts][refresh-from-server-response]', {
        processing: processingTotal,
        done: doneTotal,
        robot: robotTotal,
        movedToDone: split.movedToDone,
      });
      void tracked(prefetchMessages(merged));
      void refreshEmployeeDirectory();
      runLineGroupSync(Boolean(options.resetPagination));
    } catch (error) {
      log.error('server refresh failed', { error: errorText(error, '') });
      set({
        status: get().rooms.length > 0 ? 'success' : 'error',
        errorMessage: errorText(error, '從伺服器刷新聊天室失敗'),
      });
      throw error;
    }
  })().finally(() => {
    refreshFlight = null;
  });
  refreshFlight = run;
  return tracked(run);
}

export async function refreshProcessingFromServer(
  options: { scope?: ProcessingScope; memberId?: string | null; source?: string } = {},
): Promise<void> {
  const scopeName = options.scope ?? 'all';
  const memberId = scopeName === 'mine' ? (options.memberId ?? currentEmployeeId()) : null;
  if (scopeName === 'mine' && !memberId) {
    log.warn('[WeightSyncRoomList][mine-missing-memberId]');
    return;
  }
  const key = processingScopeKey(scopeName, memberId);
  if (refreshFlight) {
    await refreshFlight.catch(() => undefined);
    if (get().processingSnapshots[key]) return;
  }
  const running = processingFlights.get(key);
  if (running) return running;
  const generation = ++processingGeneration;
  const run = (async () => {
    try {
      const [page, basic] = await Promise.all([
        fetchProcessing(scopeName, memberId, 0),
        basicRoomsFromServer(),
      ]);
      const active = await chatRepository().hydrateRoomsWithCrmProjection(page.rooms);
      if (generation !== processingGeneration) {
        log.info('[ChatListCounts][refresh-processing-stale-response]', { key, generation });
        return;
      }
      const state = get();
      const merged = withoutDeleted(
        mergeInto(state.rooms, [...active, ...basic], state, openRoomIdsOf()),
      );
      const snapshot: ScopeSnapshot = { scope: scopeName, roomIds: active.map((room) => room.id) };
      set({
        rooms: merged,
        roomSnapshotsById: snapshotsWith(state, merged),
        processingScopeKey: key,
        processingSnapshots: { ...state.processingSnapshots, [key]: snapshot },
        paging: pagingWith(state.paging, 'processing', key, {
          cursor: numberOr(page.cursor),
          hasMore: page.hasMore,
          total: numberOr(page.totalCount, active.length),
        }),
        status: 'success',
      });
    } catch (error) {
      set({ status: 'error', errorMessage: errorText(error, '從伺服器刷新服務中列表失敗') });
      throw error;
    }
  })().finally(() => {
    processingFlights.delete(key);
  });
  processingFlights.set(key, run);
  return tracked(run);
}
