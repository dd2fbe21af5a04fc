// The chat store: every room the user sees in the current tenant and service number, sorted into
// the four list families, their totals, cursors and "has more" flags by scope key, the merge of
// server snapshots into local ones, paging, prefetch, room refreshes and scope reinitialisation.
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import { chatRepository } from './chatRepository';
import { currentEmployeeId, currentServiceNumberId, currentTenantId } from './chatScope';
import {
  isGroupRoom,
  roomBucket,
  type ChatMessage,
  type ChatRoom,
  type RoomBucket,
} from './chatTypes';
import type { LineGroupCursor } from './chatLocal';
import { byNewest, mergeRoom, splitProcessingAndDone } from './roomMerge';

const log = createLogger('ChatStore');

export const ROOM_PAGE_SIZE = 15;
export const LINE_GROUP_PAGE_SIZE = 15;
export const PREFETCH_ROOMS = 10;
export const PREFETCH_TTL_MS = 300000;
export const ROOM_SNAPSHOTS_EVENT = 'lumo:chat-room-snapshots-updated';

export type ProcessingScope = 'all' | 'mine';

export interface ScopeSnapshot {
  scope: ProcessingScope;
  roomIds: string[];
}

export interface ChatStoreState {
  rooms: ChatRoom[];
  robotRooms: ChatRoom[];
  lineGroupRooms: ChatRoom[];
  roomSnapshotsById: Record<string, ChatRoom>;
  status: 'idle' | 'loading' | 'success' | 'error';
  errorMessage: string | null;
  /** Rooms open in chat windows: their read state survives list refreshes. */
  openRoomIds: string[];
  activeRoomId: string | null;
  processingTotalCount: number | null;
  processingScopeKey: string | null;
  processingScopeSnapshot: ScopeSnapshot | null;
  processingScopeSnapshots: Record<string, ScopeSnapshot>;
  processingWeightCursor: number;
  processingWeightCursorByScope: Record<string, number>;
  processingHasMore: boolean;
  processingHasMoreByScope: Record<string, boolean>;
  robotScopeKey: string | null;
  robotTotalCount: number | null;
  robotTotalCountByScope: Record<string, number>;
  robotRefreshTimeCursor: number;
  robotRefreshTimeCursorByScope: Record<string, number>;
  robotHasMore: boolean;
  robotHasMoreByScope: Record<string, boolean>;
  doneScopeKey: string | null;
  doneTotalCount: number | null;
  doneTotalCountByScope: Record<string, number>;
  doneRefreshTimeCursor: number;
  doneRefreshTimeCursorByScope: Record<string, number>;
  doneHasMore: boolean;
  doneHasMoreByScope: Record<string, boolean>;
  lineGroupScopeKey: string | null;
  lineGroupHasMore: boolean;
  lineGroupHasMoreByScope: Record<string, boolean>;
  lineGroupTotalCount: number | null;
  lineGroupTotalCountByScope: Record<string, number>;
  tenantSwitchReinitializeSuppressed: boolean;
  /** Names of employees and members by id (status tags, previews). */
  employeeNames: Record<string, string>;
  // chat windows: rooms open (most recently opened first), their use order, locks and layout
  openWindows: string[];
  recentWindowIds: string[];
  lockedWindowIds: string[];
  maxVisibleWindows: number;
  activeWindowId: string | null;
  layoutMode: 'multi' | 'single';
  roomOpenStatusById: Record<string, 'loading' | 'ready' | 'failed'>;
  /** The message a room's list highlights, by room. */
  highlightedMessageByRoom: Record<string, string>;
  // the messages of each window, sorted by `createdAt`, and their loaders' states
  messagesByRoom: Record<string, ChatMessage[]>;
  messageLoadStatusByRoom: Record<string, MessageLoadStatus>;
  olderMessageLoadStatusByRoom: Record<string, MessageLoadStatus>;
  messageErrorByRoom: Record<string, string>;
  olderMessageErrorByRoom: Record<string, string>;
  messageHasOlderByRoom: Record<string, boolean>;
}

export type MessageLoadStatus = 'idle' | 'loading' | 'success' | 'error';

/** The window and message part of the state, dropped at a tenant switch unless windows stay. */
export const WINDOW_STATE_KEYS = [
  'openWindows',
  'recentWindowIds',
  'lockedWindowIds',
  'maxVisibleWindows',
  'activeWindowId',
  'layoutMode',
  'roomOpenStatusById',
  'highlightedMessageByRoom',
  'messagesByRoom',
  'messageLoadStatusByRoom',
  'olderMessageLoadStatusByRoom',
  'messageErrorByRoom',
  'olderMessageErrorByRoom',
  'messageHasOlderByRoom',
] as const;

const INITIAL: ChatStoreState = {
  rooms: [],
  robotRooms: [],
  lineGroupRooms: [],
  roomSnapshotsById: {},
  status: 'idle',
  errorMessage: null,
  openRoomIds: [],
  activeRoomId: null,
  processingTotalCount: null,
  processingScopeKey: null,
  processingScopeSnapshot: null,
  processingScopeSnapshots: {},
  processingWeightCursor: 0,
  processingWeightCursorByScope: {},
  processingHasMore: true,
  processingHasMoreByScope: {},
  robotScopeKey: null,
  robotTotalCount: null,
  robotTotalCountByScope: {},
  robotRefreshTimeCursor: 0,
  robotRefreshTimeCursorByScope: {},
  robotHasMore: true,
  robotHasMoreByScope: {},
  doneScopeKey: null,
  doneTotalCount: null,
  doneTotalCountByScope: {},
  doneRefreshTimeCursor: 0,
  doneRefreshTimeCursorByScope: {},
  doneHasMore: true,
  doneHasMoreByScope: {},
  lineGroupScopeKey: null,
  lineGroupHasMore: true,
  lineGroupHasMoreByScope: {},
  lineGroupTotalCount: null,
  lineGroupTotalCountByScope: {},
  tenantSwitchReinitializeSuppressed: false,
  employeeNames: {},
  openWindows: [],
  recentWindowIds: [],
  lockedWindowIds: [],
  maxVisibleWindows: 4,
  activeWindowId: null,
  layoutMode: 'multi',
  roomOpenStatusById: {},
  highlightedMessageByRoom: {},
  messagesByRoom: {},
  messageLoadStatusByRoom: {},
  olderMessageLoadStatusByRoom: {},
  messageErrorByRoom: {},
  olderMessageErrorByRoom: {},
  messageHasOlderByRoom: {},
};

export const useChatStore = create<ChatStoreState>(() => ({ ...INITIAL }));
export const chatStore = useChatStore;

/** The rooms open in chat windows. */
export const openRoomIdsOf = (state: ChatStoreState): readonly string[] => state.openRoomIds;
/** The room the user is looking at. */
export const activeRoomIdOf = (state: ChatStoreState): string | null => state.activeRoomId;
/** The messages loaded for a room's window, oldest first. */
export const loadedMessagesOf = (state: ChatStoreState, roomId: string): readonly ChatMessage[] =>
  state.messagesByRoom[roomId] ?? [];

const get = () => useChatStore.getState();
const set = (patch: Partial<ChatStoreState>) => useChatStore.setState(patch);

const tenantPart = () => currentTenantId() || 'no-tenant';
const servicePart = () => currentServiceNumberId() || 'no-service-number';

export function processingScopeKey(scope: ProcessingScope, memberId?: string | null): string {
  return `processing:${tenantPart()}:${servicePart()}:${scope}:${scope === 'mine' ? (memberId ?? '') : 'all'}`;
}

export const familyScopeKey = (family: 'robot' | 'done' | 'lineGroup') =>
  `${family}:${tenantPart()}:${servicePart()}`;

const scope = () => ({ tenantId: currentTenantId(), serviceNumberId: currentServiceNumberId() });
const numberOr = (value: unknown, fallback = 0) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

// Single-flight handles, busy flags and generations; dropped by `resetChatStore`.
let loadFlight: Promise<void> | null = null;
let refreshFlight: Promise<void> | null = null;
const processingFlights = new Map<string, Promise<void>>();
const roomFlights = new Map<
  string,
  { preserveReadState: boolean; run: Promise<ChatRoom | null> }
>();
let processingGeneration = 0;
let storeGeneration = 0;
let lineGroupGeneration = 0;
let lineGroupReloadTimer: ReturnType<typeof setTimeout> | null = null;
const busy = { processing: false, robot: false, done: false, lineGroup: false };
const prefetched = new Map<string, { sequence: number; at: number }>();
let snapshotListener: ((event: Event) => void) | null = null;
const background = new Set<Promise<unknown>>();

/** Keeps a background run in the set `whenChatIdle` waits for. */
function tracked<T>(run: Promise<T>): Promise<T> {
  background.add(run);
  const release = () => background.delete(run);
  run.then(release, release);
  return run;
}

/** Resolves once no list load, refresh, sync or prefetch is running. */
export async function whenChatIdle(): Promise<void> {
  while (background.size > 0) await Promise.allSettled([...background]);
}

// ---- real-time ----

/** What the incoming-message pipeline does when the subscription opens, delivers and closes. */
export interface RealtimeHooks {
  started(): void;
  message(message: ChatMessage): void;
  stopped(): void;
}

let realtimeUsers = 0;
let realtimeStop: (() => void) | null = null;
let realtimeHooks: RealtimeHooks | null = null;

export function setRealtimeHooks(hooks: RealtimeHooks | null): void {
  realtimeHooks = hooks;
}

/** Opens the one all-rooms subscription (counted); every message goes through the pipeline. */
export function startRealtimeSync(): void {
  realtimeUsers += 1;
  if (realtimeStop) return;
  realtimeHooks?.started();
  const unsubscribe = chatRepository().subscribeAllRoomMessages((message) => {
    if (realtimeHooks) realtimeHooks.message(message);
    else log.debug('message delivered', { roomId: message.roomId, id: message.id });
  });
  realtimeStop = () => {
    unsubscribe();
    realtimeHooks?.stopped();
  };
}

export function stopRealtimeSync(): void {
  realtimeUsers = Math.max(0, realtimeUsers - 1);
  if (realtimeUsers > 0 || !realtimeStop) return;
  realtimeStop();
  realtimeStop = null;
}

function dropRealtime(): void {
  realtimeStop?.();
  realtimeStop = null;
  realtimeUsers = 0;
}

// ---- placement and counts ----

function inRooms(room: ChatRoom): boolean {
  return !isGroupRoom(room) && room.sessionStatus !== 'RobotActive';
}

/**
 * Whether a room in service belongs to the in-service scope stored under `key`: every room for
 * "all", for "mine" the rooms waiting to be distributed and those the key's member serves.
 */
function countsUnder(key: string, snapshot: ScopeSnapshot, room: ChatRoom): boolean {
  if (snapshot.scope === 'all') return key === processingScopeKey('all');
  if (room.sessionStatus === 'DistributeActive') return true;
  return Boolean(room.agentId && key === processingScopeKey('mine', room.agentId));
}

function countsInScope(room: ChatRoom, state: ChatStoreState): boolean {
  const snapshot = state.processingScopeSnapshot;
  if (!snapshot || snapshot.scope === 'all') return true;
  if (room.sessionStatus === 'DistributeActive') return true;
  const member = currentEmployeeId();
  return Boolean(member && room.agentId === member);
}

const clampAdd = (value: number | null, delta: number) =>
  value === null ? null : Math.max(0, value + delta);

/** The snapshot with the room's id in or out, the same object when nothing changes. */
function withRoomId(snapshot: ScopeSnapshot, roomId: string, member: boolean): ScopeSnapshot {
  if (snapshot.roomIds.includes(roomId) === member) return snapshot;
  const ids = snapshot.roomIds.filter((id) => id !== roomId);
  return { ...snapshot, roomIds: member ? [...ids, roomId] : ids };
}

/**
 * The in-service snapshots with the room put in or taken out of each scope it now belongs to or
 * has left; the current scope's snapshot and its copy under the scope key stay one.
 */
function snapshotPatch(
  before: ChatRoom | undefined,
  after: ChatRoom,
  state: ChatStoreState,
): Partial<ChatStoreState> {
  const inService = (room: ChatRoom | undefined) => roomBucket(room, scope()) === 'processing';
  if (!inService(before) && !inService(after)) return {};
  const next = { ...state.processingScopeSnapshots };
  let changed = false;
  for (const [key, snapshot] of Object.entries(state.processingScopeSnapshots)) {
    const updated = withRoomId(
      snapshot,
      after.id,
      inService(after) && countsUnder(key, snapshot, after),
    );
    if (updated !== snapshot) {
      next[key] = updated;
      changed = true;
    }
  }
  const patch: Partial<ChatStoreState> = {};
  if (changed) patch.processingScopeSnapshots = next;
  const current = state.processingScopeSnapshot;
  const key = state.processingScopeKey;
  if (current) {
    const updated =
      key && next[key]
        ? next[key]
        : withRoomId(current, after.id, inService(after) && countsInScope(after, state));
    if (updated !== current) patch.processingScopeSnapshot = updated;
  }
  return patch;
}

function countPatch(
  before: ChatRoom | undefined,
  after: ChatRoom,
  state: ChatStoreState,
): Partial<ChatStoreState> {
  const snapshots = snapshotPatch(before, after, state);
  const from: RoomBucket = roomBucket(before, scope());
  const to: RoomBucket = roomBucket(after, scope());
  if (from === to) return snapshots;
  const patch: Partial<ChatStoreState> = { ...snapshots };
  const delta = (bucket: RoomBucket) => (to === bucket ? 1 : 0) - (from === bucket ? 1 : 0);
  for (const family of ['robot', 'done'] as const) {
    const d = delta(family);
    if (d === 0) continue;
    const key = familyScopeKey(family);
    const totalKey = `${family}TotalCount` as const;
    const byScope = { ...state[`${family}TotalCountByScope`] };
    if (byScope[key] !== undefined) byScope[key] = Math.max(0, byScope[key]! + d);
    patch[totalKey] = clampAdd(state[totalKey], d);
    patch[`${family}TotalCountByScope`] = byScope;
  }
  const p = delta('processing');
  if (p !== 0 && countsInScope(p > 0 ? after : (before ?? after), state)) {
    patch.processingTotalCount = clampAdd(state.processingTotalCount, p);
  }
  log.info('[ChatListCounts][bucket-transition]', {
    roomId: after.id,
    from,
    to,
    processing: p,
    robot: delta('robot'),
    done: delta('done'),
  });
  return patch;
}

/** One room to place: its id and what it becomes from the room known before (null: unchanged). */
interface Placement {
  id: string;
  next(before: ChatRoom | undefined): ChatRoom | null;
}

/** The state's fields that the counts of a bucket transition change. */
const COUNT_KEYS = [
  'robotTotalCount',
  'robotTotalCountByScope',
  'doneTotalCount',
  'doneTotalCountByScope',
  'processingTotalCount',
  'processingScopeSnapshot',
  'processingScopeSnapshots',
] as const;

/**
 * Puts the rooms, in order, into the lists they belong to and maintains the counts, as one patch
 * of the state however many rooms there are; `known` finds a room not placed yet. A room placed
 * more than once ends where its last placement puts it. Answers the patch (null when no room
 * changed) and each placement's room.
 */
function placeAll(
  placements: readonly Placement[],
  state: ChatStoreState,
  known: (roomId: string) => ChatRoom | undefined,
): { patch: Partial<ChatStoreState> | null; placed: Array<ChatRoom | null> } {
  const latest = new Map<string, ChatRoom>();
  const counted: ChatStoreState = { ...state };
  const touched = new Set<keyof ChatStoreState>();
  let groupsMoved = false;
  const placed = placements.map(({ id, next }) => {
    const before = latest.get(id) ?? known(id);
    const room = next(before);
    if (!room) return null;
    latest.delete(id);
    latest.set(id, room);
    const counts = countPatch(before, room, counted);
    Object.assign(counted, counts);
    for (const key of Object.keys(counts)) touched.add(key as keyof ChatStoreState);
    if (before && isGroupRoom(before) !== isGroupRoom(room)) groupsMoved = true;
    return room;
  });
  if (latest.size === 0) return { patch: null, placed };
  const kept = (list: ChatRoom[]) => list.filter((entry) => !latest.has(entry.id));
  const rooms = [...latest.values()];
  const alive = (room: ChatRoom) => room.status !== 'Delete' || isGroupRoom(room);
  const patch: Partial<ChatStoreState> = {
    roomSnapshotsById: { ...state.roomSnapshotsById, ...Object.fromEntries(latest) },
    rooms: [...kept(state.rooms), ...rooms.filter((room) => inRooms(room) && alive(room))],
    robotRooms: [
      ...kept(state.robotRooms),
      ...rooms.filter(
        (room) => room.sessionStatus === 'RobotActive' && !isGroupRoom(room) && alive(room),
      ),
    ].sort(byNewest),
    lineGroupRooms: [...kept(state.lineGroupRooms), ...rooms.filter(isGroupRoom)],
  };
  for (const key of COUNT_KEYS) if (touched.has(key)) Object.assign(patch, { [key]: counted[key] });
  if (groupsMoved) scheduleLineGroupReload();
  return { patch, placed };
}

/** The room before a snapshot merge: the stored snapshot, else the one in the room list. */
const snapshotOrListed = (state: ChatStoreState) => (roomId: string) =>
  state.roomSnapshotsById[roomId] ?? state.rooms.find((room) => room.id === roomId);

/** Merges server snapshots into the rooms known, in order, as one patch. */
function placeRooms(
  incoming: readonly ChatRoom[],
  state: ChatStoreState = get(),
): Partial<ChatStoreState> | null {
  const open = new Set(state.openRoomIds);
  return placeAll(
    incoming.map((room) => ({
      id: room.id,
      next: (before) => mergeRoom(before, room, { open: open.has(room.id) }),
    })),
    state,
    snapshotOrListed(state),
  ).patch;
}

/** Merges many rooms into a list keyed by id. */
function mergeInto(current: ChatRoom[], incoming: ChatRoom[], state: ChatStoreState): ChatRoom[] {
  const byId = new Map(current.map((room) => [room.id, room]));
  for (const room of incoming) {
    byId.set(
      room.id,
      mergeRoom(byId.get(room.id) ?? state.roomSnapshotsById[room.id], room, {
        open: state.openRoomIds.includes(room.id),
      }),
    );
  }
  return [...byId.values()];
}

function snapshotsWith(state: ChatStoreState, rooms: ChatRoom[]): Record<string, ChatRoom> {
  const next = { ...state.roomSnapshotsById };
  for (const room of rooms) next[room.id] = room;
  return next;
}

// ---- prefetch ----

async function prefetchMessages(rooms: readonly ChatRoom[]): Promise<void> {
  const candidates = rooms
    .filter((room) => typeof room.lastSequence === 'number')
    .slice(0, PREFETCH_ROOMS);
  if (candidates.length === 0) return;
  try {
    const chat = chatRepository();
    const local = await chat.getLatestMessageSequenceByRoomIds(candidates.map((room) => room.id));
    const now = Date.now();
    const wanted = candidates.filter((room) => {
      const sequence = room.lastSequence!;
      if ((local[room.id] ?? 0) >= sequence) return false;
      const memory = prefetched.get(room.id);
      return !(memory && memory.sequence === sequence && now - memory.at < PREFETCH_TTL_MS);
    });
    if (wanted.length === 0) return;
    for (const room of wanted) prefetched.set(room.id, { sequence: room.lastSequence!, at: now });
    await chat.prefetchRoomMessagesBatch(wanted.map((room) => room.id));
  } catch (error) {
    log.warn('message prefetch failed', { error: errorText(error, '') });
  }
}

// ---- line groups ----

function scheduleLineGroupReload(): void {
  if (lineGroupReloadTimer) return;
  lineGroupReloadTimer = setTimeout(() => {
    lineGroupReloadTimer = null;
    void reloadLineGroupRoomsFromDb();
  }, 0);
}

export async function reloadLineGroupRoomsFromDb(): Promise<void> {
  const generation = ++lineGroupGeneration;
  const key = familyScopeKey('lineGroup');
  const limit = Math.max(LINE_GROUP_PAGE_SIZE, get().lineGroupRooms.length);
  try {
    const chat = chatRepository();
    const [page, total] = await Promise.all([
      chat.listLineGroupChatRoomsWithPagination({ limit }),
      chat.countLineGroupChatRooms(),
    ]);
    if (generation !== lineGroupGeneration || key !== familyScopeKey('lineGroup')) return;
    applyLineGroups(page.rooms, page.hasMore, total, key, true);
  } catch (error) {
    log.warn('line group reload failed', { error: errorText(error, '') });
  }
}

function applyLineGroups(
  rooms: ChatRoom[],
  hasMore: boolean,
  total: number,
  key: string,
  replace: boolean,
): void {
  const state = get();
  const base = replace || state.lineGroupScopeKey !== key ? [] : state.lineGroupRooms;
  const merged = mergeInto(base, rooms, state);
  set({
    lineGroupRooms: merged,
    lineGroupScopeKey: key,
    lineGroupHasMore: hasMore,
    lineGroupHasMoreByScope: { ...state.lineGroupHasMoreByScope, [key]: hasMore },
    lineGroupTotalCount: total,
    lineGroupTotalCountByScope: { ...state.lineGroupTotalCountByScope, [key]: total },
    roomSnapshotsById: snapshotsWith(state, merged),
  });
}

function runLineGroupSync(force = false): void {
  void tracked(
    chatRepository()
      .syncLineGroupRooms({ forceFullSync: force })
      .then(() => reloadLineGroupRoomsFromDb())
      .catch((error: unknown) =>
        log.warn('[LineGroupSync] background sync failed', { error: errorText(error, '') }),
      ),
  );
}

// ---- names ----

let directoryRun: Promise<void> | null = null;

/** Reloads the name directory from the local tables (once at a time). */
export function refreshEmployeeDirectory(): Promise<void> {
  if (directoryRun) return directoryRun;
  directoryRun = tracked(
    chatRepository()
      .nameDirectory()
      .then((employeeNames) => set({ employeeNames }))
      .catch((error: unknown) => log.warn('name directory failed', { error: errorText(error, '') }))
      .finally(() => {
        directoryRun = null;
      }),
  );
  return directoryRun;
}

// ---- loading ----

function withoutDeleted(rooms: ChatRoom[]): ChatRoom[] {
  return rooms.filter((room) => room.status !== 'Delete' || isGroupRoom(room));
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
    if (!realtimeStop) startRealtimeSync();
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
      const rooms = withoutDeleted(
        mergeInto(state.rooms, [...mine, ...robot, ...basic].filter(inRooms), state),
      );
      const robotRooms = withoutDeleted(mergeInto([], robot, state)).sort(byNewest);
      const robotKey = familyScopeKey('robot');
      set({
        rooms,
        robotRooms,
        roomSnapshotsById: snapshotsWith(state, [...rooms, ...robotRooms]),
        robotScopeKey: robotKey,
        robotTotalCount: state.robotTotalCountByScope[robotKey] ?? robotRooms.length,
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
  const snapshot = get().processingScopeSnapshot;
  const chosen = snapshot?.scope ?? 'all';
  return { scope: chosen, memberId: chosen === 'mine' ? currentEmployeeId() : null };
}

async function fetchProcessing(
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
  const generation = storeGeneration;
  const run = (async () => {
    set({ status: 'loading' });
    const chat = chatRepository();
    const { scope: scopeName, memberId } = currentProcessingScope();
    const robotKey = familyScopeKey('robot');
    const doneKey = familyScopeKey('done');
    const pKey = processingScopeKey(scopeName, memberId);
    const state0 = get();
    const cursorOf = (family: 'robot' | 'done', key: string) =>
      options.resetPagination ? 0 : (state0[`${family}RefreshTimeCursorByScope`][key] ?? 0);
    try {
      const [processing, done, robot, basic] = await Promise.all([
        fetchProcessing(scopeName, memberId, 0),
        chat.fetchDoneRooms(cursorOf('done', doneKey)),
        chat.fetchRobotRooms(cursorOf('robot', robotKey)),
        basicRoomsFromServer(),
      ]);
      if (generation !== storeGeneration) return;
      const [active, processed] = await Promise.all([
        chat.hydrateRoomsWithCrmProjection(processing.rooms),
        chat.hydrateRoomsWithCrmProjection(done.rooms),
      ]);
      const split = splitProcessingAndDone(active, processed);
      const state = get();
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
        ? state.rooms.filter((room) => state.openRoomIds.includes(room.id))
        : state.rooms;
      const merged = withoutDeleted(
        mergeInto(base, [...split.done, ...split.active, ...basic], state),
      );
      const robotRooms = withoutDeleted(
        mergeInto(options.resetPagination ? [] : state.robotRooms, robotRows, state),
      ).sort(byNewest);
      const processingTotal = Math.max(
        0,
        numberOr(processing.totalCount, split.active.length) - split.movedToDone,
      );
      const snapshot: ScopeSnapshot = {
        scope: scopeName,
        roomIds: split.active.map((room) => room.id),
      };
      set({
        rooms: merged,
        robotRooms,
        roomSnapshotsById: snapshotsWith(state, [...merged, ...robotRooms]),
        processingScopeKey: pKey,
        processingTotalCount: processingTotal,
        processingScopeSnapshot: snapshot,
        processingScopeSnapshots: { ...state.processingScopeSnapshots, [pKey]: snapshot },
        processingWeightCursor: numberOr(processing.cursor),
        processingWeightCursorByScope: {
          ...state.processingWeightCursorByScope,
          [pKey]: numberOr(processing.cursor),
        },
        processingHasMore: processing.hasMore,
        processingHasMoreByScope: { ...state.processingHasMoreByScope, [pKey]: processing.hasMore },
        robotScopeKey: robotKey,
        robotTotalCount: numberOr(robot.totalCount, robotRooms.length),
        robotTotalCountByScope: {
          ...state.robotTotalCountByScope,
          [robotKey]: numberOr(robot.totalCount, robotRooms.length),
        },
        robotRefreshTimeCursor: numberOr(robot.cursor),
        robotRefreshTimeCursorByScope: {
          ...state.robotRefreshTimeCursorByScope,
          [robotKey]: numberOr(robot.cursor),
        },
        robotHasMore: robot.hasMore,
        robotHasMoreByScope: { ...state.robotHasMoreByScope, [robotKey]: robot.hasMore },
        doneScopeKey: doneKey,
        doneTotalCount: numberOr(done.totalCount, split.done.length),
        doneTotalCountByScope: {
          ...state.doneTotalCountByScope,
          [doneKey]: numberOr(done.totalCount, split.done.length),
        },
        doneRefreshTimeCursor: numberOr(done.cursor),
        doneRefreshTimeCursorByScope: {
          ...state.doneRefreshTimeCursorByScope,
          [doneKey]: numberOr(done.cursor),
        },
        doneHasMore: done.hasMore,
        doneHasMoreByScope: { ...state.doneHasMoreByScope, [doneKey]: done.hasMore },
        status: 'success',
        errorMessage: null,
      });
      log.info('[ChatListCounts][refresh-from-server-response]', {
        processing: processingTotal,
        done: get().doneTotalCount,
        robot: get().robotTotalCount,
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
    if (get().processingScopeSnapshots[key]) return;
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
      const merged = withoutDeleted(mergeInto(state.rooms, [...active, ...basic], state));
      const snapshot: ScopeSnapshot = { scope: scopeName, roomIds: active.map((room) => room.id) };
      set({
        rooms: merged,
        roomSnapshotsById: snapshotsWith(state, merged),
        processingScopeKey: key,
        processingTotalCount: numberOr(page.totalCount, active.length),
        processingScopeSnapshot: snapshot,
        processingScopeSnapshots: { ...state.processingScopeSnapshots, [key]: snapshot },
        processingWeightCursor: numberOr(page.cursor),
        processingWeightCursorByScope: {
          ...state.processingWeightCursorByScope,
          [key]: numberOr(page.cursor),
        },
        processingHasMore: page.hasMore,
        processingHasMoreByScope: { ...state.processingHasMoreByScope, [key]: page.hasMore },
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

// ---- paging ----

async function loadMoreProcessing(): Promise<void> {
  const state = get();
  const key = state.processingScopeKey;
  if (busy.processing || !key || state.processingHasMoreByScope[key] === false) return;
  busy.processing = true;
  try {
    const snapshot = state.processingScopeSnapshot;
    const scopeName = snapshot?.scope ?? 'all';
    const page = await fetchProcessing(
      scopeName,
      scopeName === 'mine' ? currentEmployeeId() : null,
      state.processingWeightCursorByScope[key] ?? 0,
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
    const merged = withoutDeleted(mergeInto(now.rooms, split.active, now));
    const ids = [
      ...new Set([
        ...(now.processingScopeSnapshot?.roomIds ?? []),
        ...active.map((room) => room.id),
      ]),
    ];
    const nextSnapshot: ScopeSnapshot = { scope: scopeName, roomIds: ids };
    set({
      rooms: merged,
      roomSnapshotsById: snapshotsWith(now, merged),
      processingTotalCount: Math.max(0, numberOr(page.totalCount, ids.length) - split.movedToDone),
      processingScopeSnapshot: nextSnapshot,
      processingScopeSnapshots: { ...now.processingScopeSnapshots, [key]: nextSnapshot },
      processingWeightCursor: numberOr(page.cursor),
      processingWeightCursorByScope: {
        ...now.processingWeightCursorByScope,
        [key]: numberOr(page.cursor),
      },
      processingHasMore: page.hasMore,
      processingHasMoreByScope: { ...now.processingHasMoreByScope, [key]: page.hasMore },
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
  if (busy[family] || state[`${family}HasMoreByScope`][key] === false) return;
  busy[family] = true;
  try {
    const chat = chatRepository();
    const cursor = state[`${family}RefreshTimeCursorByScope`][key] ?? 0;
    const page =
      family === 'robot' ? await chat.fetchRobotRooms(cursor) : await chat.fetchDoneRooms(cursor);
    const rooms = await chat.hydrateRoomsWithCrmProjection(page.rooms);
    const now = get();
    const patch: Partial<ChatStoreState> = {};
    if (family === 'robot') {
      patch.robotRooms = withoutDeleted(mergeInto(now.robotRooms, rooms, now)).sort(byNewest);
    } else {
      patch.rooms = withoutDeleted(mergeInto(now.rooms, rooms, now));
    }
    patch.roomSnapshotsById = snapshotsWith(now, rooms);
    patch[`${family}RefreshTimeCursor`] = numberOr(page.cursor);
    patch[`${family}RefreshTimeCursorByScope`] = {
      ...now[`${family}RefreshTimeCursorByScope`],
      [key]: numberOr(page.cursor),
    };
    patch[`${family}HasMore`] = page.hasMore;
    patch[`${family}HasMoreByScope`] = { ...now[`${family}HasMoreByScope`], [key]: page.hasMore };
    if (typeof page.totalCount === 'number') {
      patch[`${family}TotalCount`] = page.totalCount;
      patch[`${family}TotalCountByScope`] = {
        ...now[`${family}TotalCountByScope`],
        [key]: page.totalCount,
      };
    }
    set(patch);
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
export const loadMoreLineGroupRooms = () => tracked(loadMoreLineGroups());

async function loadMoreLineGroups(): Promise<void> {
  const key = familyScopeKey('lineGroup');
  const state = get();
  if (busy.lineGroup || state.lineGroupHasMoreByScope[key] === false) return;
  const last =
    state.lineGroupScopeKey === key
      ? state.lineGroupRooms[state.lineGroupRooms.length - 1]
      : undefined;
  busy.lineGroup = true;
  try {
    const cursor: LineGroupCursor | null = last
      ? { updateTime: last.updateTime, time: last.time, id: last.id, status: last.status }
      : null;
    const page = await chatRepository().listLineGroupChatRoomsWithPagination({
      limit: LINE_GROUP_PAGE_SIZE,
      cursor,
    });
    if (familyScopeKey('lineGroup') !== key) return;
    applyLineGroups(
      page.rooms,
      page.hasMore,
      get().lineGroupTotalCount ?? page.rooms.length,
      key,
      false,
    );
  } catch (error) {
    log.warn('load more line groups failed', { error: errorText(error, '') });
  } finally {
    busy.lineGroup = false;
  }
}

// ---- single rooms ----

export function updateRoom(roomId: string, patch: Partial<ChatRoom>): void {
  const state = get();
  const existing =
    state.roomSnapshotsById[roomId] ?? state.rooms.find((room) => room.id === roomId);
  if (!existing) return;
  const next = { ...existing, ...patch, id: roomId };
  const before = existing;
  set({
    roomSnapshotsById: { ...state.roomSnapshotsById, [roomId]: next },
    rooms: state.rooms.map((room) => (room.id === roomId ? next : room)),
    robotRooms: state.robotRooms.map((room) => (room.id === roomId ? next : room)),
    lineGroupRooms: state.lineGroupRooms.map((room) => (room.id === roomId ? next : room)),
    ...countPatch(before, next, state),
  });
}

/** The room under `roomId` in the snapshots or any list, or undefined. */
export function knownRoom(roomId: string, state: ChatStoreState = get()): ChatRoom | undefined {
  const byId = (room: ChatRoom) => room.id === roomId;
  return (
    state.roomSnapshotsById[roomId] ??
    state.rooms.find(byId) ??
    state.robotRooms.find(byId) ??
    state.lineGroupRooms.find(byId)
  );
}

/**
 * Applies a service change the user made (claim, takeover, end, handover) as it is: unlike a
 * server snapshot nothing of the old service state is kept, and the room moves between lists.
 */
export function applyServiceChange(roomId: string, patch: Partial<ChatRoom>): ChatRoom | null {
  return applyServiceChanges([{ roomId, patch }])[0] ?? null;
}

/**
 * Service changes of many rooms (or one room many times), in order, as one update of the store;
 * answers each change's room, null for a room that is not known.
 */
export function applyServiceChanges(
  changes: ReadonlyArray<{ roomId: string; patch: Partial<ChatRoom> }>,
): Array<ChatRoom | null> {
  const state = get();
  const { patch, placed } = placeAll(
    changes.map(({ roomId, patch }) => ({
      id: roomId,
      next: (before) => (before ? { ...before, ...patch, id: roomId } : null),
    })),
    state,
    (roomId) => knownRoom(roomId, state),
  );
  if (patch) set(patch);
  return placed;
}

/** Replaces a known room by `room` (no merge), moving it between the lists as its state says. */
export function replaceRoom(room: ChatRoom): void {
  const state = get();
  const { patch } = placeAll([{ id: room.id, next: () => room }], state, snapshotOrListed(state));
  if (patch) set(patch);
}

export function upsertRoomSnapshot(room: ChatRoom): void {
  upsertRoomSnapshots([room]);
}

/** Merges server snapshots (as many as came together) into the store in one update. */
export function upsertRoomSnapshots(rooms: readonly ChatRoom[]): void {
  const valid = rooms.filter((room) => room && typeof room.id === 'string' && room.id);
  if (valid.length === 0) return;
  const patch = placeRooms(valid);
  if (patch) set(patch);
}

export function refreshRoom(
  roomId: string,
  options: { silent?: boolean; preserveReadState?: boolean } = {},
): Promise<ChatRoom | null> {
  const preserveReadState = options.preserveReadState ?? true;
  const running = roomFlights.get(roomId);
  if (running && !(running.preserveReadState && !preserveReadState)) return running.run;
  const generation = storeGeneration;
  const run = (async () => {
    if (running) await running.run.catch(() => null);
    if (!options.silent) updateRoom(roomId, { hydrationStatus: 'loading' });
    try {
      const chat = chatRepository();
      const fetched = await chat.getRoomById(roomId, { refresh: true });
      if (generation !== storeGeneration) return null;
      if (!fetched) {
        if (!options.silent) updateRoom(roomId, { hydrationStatus: 'failed' });
        return null;
      }
      const [room] = await chat.hydrateRoomsWithCrmProjection([fetched]);
      const state = get();
      const patch = placeRooms([{ ...room!, hydrationStatus: 'hydrated' }], state)!;
      if (!preserveReadState) {
        const merged = patch.roomSnapshotsById![roomId]!;
        merged.unreadCount = room!.unreadCount;
        merged.isRead = room!.isRead;
      }
      set(patch);
      log.info('[ChatListCounts][refresh-room-response]', {
        roomId,
        sessionStatus: room!.sessionStatus,
      });
      if (isGroupRoom(room!)) log.info('[LineGroupRooms][refreshRoom-snapshot]', { roomId });
      return get().roomSnapshotsById[roomId] ?? null;
    } catch (error) {
      log.warn('room refresh failed', { roomId, error: errorText(error, '') });
      if (!options.silent) updateRoom(roomId, { hydrationStatus: 'failed' });
      return null;
    }
  })().finally(() => {
    if (roomFlights.get(roomId)?.run === run) roomFlights.delete(roomId);
  });
  roomFlights.set(roomId, { preserveReadState, run });
  return run;
}

export async function markRoomDissolved(roomId: string): Promise<void> {
  await chatRepository().local.markRoomDeleted(roomId);
  const state = get();
  const existing = state.roomSnapshotsById[roomId];
  set({
    rooms: state.rooms.filter((room) => room.id !== roomId),
    robotRooms: state.robotRooms.filter((room) => room.id !== roomId),
    lineGroupRooms: state.lineGroupRooms.filter((room) => room.id !== roomId),
    roomSnapshotsById: existing
      ? { ...state.roomSnapshotsById, [roomId]: { ...existing, status: 'Delete' } }
      : state.roomSnapshotsById,
  });
}

export function togglePinned(roomId: string, value?: boolean): void {
  const room = get().roomSnapshotsById[roomId];
  updateRoom(roomId, { isPinned: value ?? !room?.isPinned });
}

export async function setRoomDraft(roomId: string, text: string): Promise<void> {
  const blank = !text.trim();
  updateRoom(roomId, {
    hasDraft: !blank,
    draftText: blank ? undefined : text,
    draftUpdatedAt: blank ? undefined : Date.now(),
  });
  await chatRepository().updateRoomDraft(roomId, blank ? null : text);
}

export const clearRoomDraft = (roomId: string) => setRoomDraft(roomId, '');

/** The room the list selected (opened by the chat window once it exists). */
export function setActiveRoom(roomId: string | null): void {
  set({ activeRoomId: roomId });
}

// ---- scope ----

export function setTenantSwitchReinitializeSuppressed(flag: boolean): void {
  set({ tenantSwitchReinitializeSuppressed: flag });
}

export async function reinitializeForScopeChange(
  options: { preserveOpenWindows?: boolean; source?: string; scopeSignature?: string } = {},
): Promise<void> {
  if (lineGroupReloadTimer) clearTimeout(lineGroupReloadTimer);
  lineGroupReloadTimer = null;
  storeGeneration += 1;
  processingGeneration += 1;
  lineGroupGeneration += 1;
  const generation = storeGeneration;
  busy.processing = busy.robot = busy.done = busy.lineGroup = false;
  loadFlight = null;
  refreshFlight = null;
  processingFlights.clear();
  roomFlights.clear();
  const state = get();
  const keptIds = options.preserveOpenWindows ? state.openRoomIds : [];
  const kept = state.rooms.filter((room) => keptIds.includes(room.id));
  set({
    ...INITIAL,
    rooms: kept,
    openRoomIds: keptIds,
    activeRoomId: options.preserveOpenWindows ? state.activeRoomId : null,
    tenantSwitchReinitializeSuppressed: state.tenantSwitchReinitializeSuppressed,
    roomSnapshotsById: Object.fromEntries(kept.map((room) => [room.id, room])),
    ...(options.preserveOpenWindows
      ? Object.fromEntries(WINDOW_STATE_KEYS.map((key) => [key, state[key]]))
      : {}),
  });
  dropRealtime();
  log.info('scope reinitialised', { source: options.source, signature: options.scopeSignature });
  await loadRooms({ silent: true, source: options.source }).catch(() => undefined);
  await refreshProcessingFromServer({ scope: 'all', source: options.source }).catch(
    () => undefined,
  );
  if (generation !== storeGeneration) return;
  void refreshFromServer({ resetPagination: true, source: options.source }).catch(() => undefined);
}

// ---- events and reset ----

/** Listens to the room snapshots the facade announces; answers the function that stops. */
export function startRoomSnapshotListener(): () => void {
  if (snapshotListener || typeof window === 'undefined') return stopRoomSnapshotListener;
  snapshotListener = (event: Event) => {
    const detail = (event as CustomEvent<{ rooms?: unknown }>).detail;
    const rooms = Array.isArray(detail?.rooms) ? detail.rooms : [];
    upsertRoomSnapshots(
      rooms.filter(
        (room): room is ChatRoom =>
          Boolean(room) && typeof room === 'object' && typeof (room as ChatRoom).id === 'string',
      ),
    );
  };
  window.addEventListener(ROOM_SNAPSHOTS_EVENT, snapshotListener);
  return stopRoomSnapshotListener;
}

function stopRoomSnapshotListener(): void {
  if (snapshotListener) window.removeEventListener(ROOM_SNAPSHOTS_EVENT, snapshotListener);
  snapshotListener = null;
}

/** Back to the initial state; every flight, generation, timer and cache is dropped (logout). */
export function resetChatStore(): void {
  if (lineGroupReloadTimer) clearTimeout(lineGroupReloadTimer);
  lineGroupReloadTimer = null;
  loadFlight = null;
  refreshFlight = null;
  processingFlights.clear();
  roomFlights.clear();
  prefetched.clear();
  storeGeneration += 1;
  processingGeneration += 1;
  lineGroupGeneration += 1;
  busy.processing = busy.robot = busy.done = busy.lineGroup = false;
  dropRealtime();
  stopRoomSnapshotListener();
  set({ ...INITIAL });
}
