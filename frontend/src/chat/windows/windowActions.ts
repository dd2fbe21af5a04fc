// The chat windows in the chat store: opening (the open set, the room's messages, its refresh and
// service check, the subscriptions), closing, activation, locks, layout and the visible limit.
import { createLogger } from '@/lib/logger';
import { realtimeClient } from '@/realtime/socketSession';
import { chatRepository } from '../chatRepository';
import { markRoomAsRead } from '../incoming/readState';
import { claimOnActivate } from '../service/installService';
import {
  refreshRoom,
  updateRoom,
  upsertRoomSnapshot,
  useChatStore,
  type ChatStoreState,
} from '../chatStore';
import {
  MESSAGE_STATUSES,
  isServiceRoom,
  normalizeSessionStatus,
  type ChatRoom,
  type MessageStatus,
  type ServiceRoomCheckData,
} from '../chatTypes';
import { loadRoomMessages, mergeRoomMessages, replaceRoomMessage } from '../list/messageLoaders';
import {
  canLockAnother,
  chooseOpenSet,
  clampVisible,
  roomsOverLimit,
  type LayoutMode,
} from './windowRules';

const log = createLogger('ChatWindows');

const get = () => useChatStore.getState();
const set = (patch: Partial<ChatStoreState>) => useChatStore.setState(patch);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const openFlights = new Map<string, Promise<void>>();
const subscriptions = new Map<string, () => void>();
let stopWatching: (() => void) | null = null;

const without = (list: readonly string[], ids: readonly string[]) =>
  list.filter((id) => !ids.includes(id));
const front = (list: readonly string[], id: string) => [id, ...list.filter((x) => x !== id)];

function omit<T>(record: Record<string, T>, ids: readonly string[]): Record<string, T> {
  const next = { ...record };
  for (const id of ids) delete next[id];
  return next;
}

/** The open set as the rest of the store knows it (rooms whose read state is kept). */
function openPatch(open: string[], active: string | null): Partial<ChatStoreState> {
  return { openWindows: open, openRoomIds: open, activeWindowId: active, activeRoomId: active };
}

// A room's subscriptions exist exactly while it is open: every change of the open set, a reset
// or a tenant switch included, ends those of the rooms that left it.
function watchOpenSet(): void {
  if (stopWatching) return;
  stopWatching = useChatStore.subscribe((state) => {
    for (const [roomId, stop] of subscriptions) {
      if (state.openWindows.includes(roomId)) continue;
      stop();
      subscriptions.delete(roomId);
    }
  });
}

function subscribe(roomId: string): void {
  if (subscriptions.has(roomId)) return;
  watchOpenSet();
  const chat = chatRepository();
  // a burst's messages of the room in one update of its list
  const stopMessages = chat.subscribeRoomMessages(roomId, (messages) => {
    const own = messages.filter((message) => message.roomId === roomId);
    if (own.length > 0) mergeRoomMessages(roomId, own);
  });
  const stopAcks = chat.subscribeRoomMessageAcks(roomId, (ack) => {
    const status = MESSAGE_STATUSES.has(ack.status) ? (ack.status as MessageStatus) : undefined;
    replaceRoomMessage(roomId, ack.clientMsgId, {
      ...(ack.serverMsgId ? { id: ack.serverMsgId } : {}),
      ...(status ? { status } : {}),
    });
  });
  subscriptions.set(roomId, () => {
    stopMessages();
    stopAcks();
  });
}

const placeholder = (roomId: string): ChatRoom => ({
  id: roomId,
  name: '',
  status: 'new_case',
  roomType: 'SERVICES',
  hydrationStatus: 'loading',
});

const roomOf = (roomId: string): ChatRoom | undefined => get().roomSnapshotsById[roomId];

/** The service check merged into the room: its data and the last session's state. */
export async function checkAndApplyServiceRoom(roomId: string): Promise<void> {
  const data = await chatRepository().checkServiceRoom(roomId);
  if (!data) return;
  const check = data as ServiceRoomCheckData;
  const session = check.lastSession;
  const sessionStatus = normalizeSessionStatus(session?.status);
  updateRoom(roomId, {
    serviceRoomCheckData: {
      useConsultAI: check.useConsultAI,
      useAssistAI: check.useAssistAI,
      channelActiveArray: Array.isArray(check.channelActiveArray)
        ? check.channelActiveArray
        : undefined,
      lastSession: session,
    },
    ...(sessionStatus ? { sessionStatus } : {}),
  });
}

/** A distributed room the check just reported is claimed by the current employee. */
function ensureOwnership(roomId: string): void {
  const room = roomOf(roomId);
  if (room && isServiceRoom(room) && room.sessionStatus === 'DistributeActive')
    void claimOnActivate(roomId);
}

const timed = async <T>(durations: Record<string, number>, key: string, run: Promise<T>) => {
  const started = performance.now();
  try {
    return await run;
  } finally {
    durations[key] = Math.round(performance.now() - started);
  }
};

async function readAndCheck(roomId: string, durations: Record<string, number>): Promise<void> {
  const refreshed = await timed(
    durations,
    'refresh',
    refreshRoom(roomId, { silent: true, preserveReadState: false }),
  );
  if (refreshed && (refreshed.unreadCount ?? 0) > 0 && refreshed.roomType !== 'BUSINESS') {
    await timed(durations, 'markRead', markRoomAsRead(roomId)).catch((error: unknown) =>
      log.warn('mark read on open failed', { roomId, error: errorText(error) }),
    );
  }
  const room = roomOf(roomId);
  if (room && isServiceRoom(room))
    await timed(durations, 'serviceCheck', checkAndApplyServiceRoom(roomId));
}

/** The open flow after the open set changed: messages, refresh and check, ownership, subscriptions. */
async function prepareRoom(roomId: string, forceMessages: boolean): Promise<void> {
  const durations: Record<string, number> = {};
  const started = performance.now();
  // the room's messages reach its window from the start, also while (or after) its loads fail
  if (get().openWindows.includes(roomId)) subscribe(roomId);
  try {
    await Promise.all([
      timed(durations, 'messages', loadRoomMessages(roomId, { force: forceMessages })),
      readAndCheck(roomId, durations),
    ]);
    ensureOwnership(roomId);
    if (!get().openWindows.includes(roomId)) return;
    subscribe(roomId);
    set({ roomOpenStatusById: { ...get().roomOpenStatusById, [roomId]: 'ready' } });
  } catch (error) {
    log.error('open window failed', { roomId, error: errorText(error) });
    if (get().openWindows.includes(roomId)) {
      set({ roomOpenStatusById: { ...get().roomOpenStatusById, [roomId]: 'failed' } });
      retryWhenPlatformReturns();
    }
    throw error;
  } finally {
    log.info('open window performance', {
      roomId,
      totalMs: Math.round(performance.now() - started),
      ...durations,
    });
  }
}

/** The open windows whose open failed, opened again with their messages reloaded. */
export function retryFailedWindows(): Promise<void> {
  const state = get();
  const failed = state.openWindows.filter((id) => state.roomOpenStatusById[id] === 'failed');
  return Promise.all(
    failed.map((roomId) =>
      openWindow(roomId, { forceReloadMessages: true }).catch((error: unknown) =>
        log.warn('window open retry failed', { roomId, error: errorText(error) }),
      ),
    ),
  ).then(() => undefined);
}

let stopRetrying: (() => void) | null = null;

/**
 * Opens the failed windows again once the platform is reachable again: the real-time channel
 * connects or the network comes back. The watch ends when no failed window is left.
 */
function retryWhenPlatformReturns(): void {
  if (stopRetrying) return;
  const retry = () => {
    void retryFailedWindows().then(() => {
      const state = get();
      if (!state.openWindows.some((id) => state.roomOpenStatusById[id] === 'failed')) {
        stopRetrying?.();
        stopRetrying = null;
      }
    });
  };
  const stopConnection = realtimeClient().subscribeConnectionState(({ current }) => {
    if (current === 'connected') retry();
  });
  const online = () => retry();
  window.addEventListener('online', online);
  stopRetrying = () => {
    stopConnection();
    window.removeEventListener('online', online);
  };
}

/** Opens a room's window (one open per room at a time). */
export function openWindow(
  roomId: string,
  options: { forceReloadMessages?: boolean } = {},
): Promise<void> {
  const running = openFlights.get(roomId);
  if (running) return running;
  const state = get();
  const wasOpen = state.openWindows.includes(roomId);
  let open: string[];
  let closed: string[];
  if (state.layoutMode === 'single') {
    open = [roomId];
    closed = without(state.openWindows, open);
  } else {
    const choice = chooseOpenSet(
      state.openWindows,
      roomId,
      state.maxVisibleWindows,
      state.lockedWindowIds,
    );
    if (choice.blocked) {
      log.warn('open window blocked: all windows are locked', { roomId });
      return Promise.resolve();
    }
    ({ open, closed } = choice);
  }
  const hadCache = (state.messagesByRoom[roomId]?.length ?? 0) > 0;
  if (!roomOf(roomId)) upsertRoomSnapshot(placeholder(roomId));
  const now = get();
  set({
    ...openPatch(open, roomId),
    recentWindowIds: front(without(now.recentWindowIds, closed), roomId),
    lockedWindowIds: without(now.lockedWindowIds, closed),
    roomOpenStatusById: { ...omit(now.roomOpenStatusById, closed), [roomId]: 'loading' },
    highlightedMessageByRoom: omit(now.highlightedMessageByRoom, closed),
  });
  const force = Boolean(options.forceReloadMessages) || (!wasOpen && hadCache);
  const run = prepareRoom(roomId, force).finally(() => openFlights.delete(roomId));
  openFlights.set(roomId, run);
  return run;
}

/** Closes a room's window; the first remaining window becomes active. */
export function closeWindow(roomId: string): void {
  const state = get();
  if (!state.openWindows.includes(roomId)) return;
  const open = without(state.openWindows, [roomId]);
  const active = state.activeWindowId === roomId ? (open[0] ?? null) : state.activeWindowId;
  set({
    ...openPatch(open, active),
    recentWindowIds: without(state.recentWindowIds, [roomId]),
    lockedWindowIds: without(state.lockedWindowIds, [roomId]),
    roomOpenStatusById: omit(state.roomOpenStatusById, [roomId]),
    highlightedMessageByRoom: omit(state.highlightedMessageByRoom, [roomId]),
  });
}

/** Marks a window active and most recent; service rooms are checked again. */
export async function activateWindow(roomId: string): Promise<void> {
  const state = get();
  if (!state.openWindows.includes(roomId)) return;
  set({
    activeWindowId: roomId,
    activeRoomId: roomId,
    recentWindowIds: front(state.recentWindowIds, roomId),
  });
  await openFlights.get(roomId)?.catch(() => undefined);
  const room = roomOf(roomId);
  if (!room || !isServiceRoom(room)) return;
  try {
    await checkAndApplyServiceRoom(roomId);
  } catch (error) {
    log.warn('service check on activation failed', { roomId, error: errorText(error) });
  }
  ensureOwnership(roomId);
}

export function setActiveWindow(roomId: string | null): void {
  if (roomId !== null && !get().openWindows.includes(roomId)) return;
  set({ activeWindowId: roomId, activeRoomId: roomId });
}

export function setLayoutMode(mode: LayoutMode): void {
  set({ layoutMode: mode });
}

/**
 * Locks or unlocks a window; answers whether it changed. At most `maxVisibleWindows` - 1 windows
 * (counted among `scopeIds` when given) can be locked.
 */
export function toggleWindowLock(roomId: string, scopeIds?: readonly string[]): boolean {
  const state = get();
  if (state.lockedWindowIds.includes(roomId)) {
    set({ lockedWindowIds: without(state.lockedWindowIds, [roomId]) });
    return true;
  }
  if (!state.openWindows.includes(roomId)) return false;
  const counted = scopeIds
    ? state.lockedWindowIds.filter((id) => scopeIds.includes(id))
    : state.lockedWindowIds;
  if (!canLockAnother(counted, state.maxVisibleWindows)) return false;
  set({ lockedWindowIds: [...state.lockedWindowIds, roomId] });
  return true;
}

/** Sets the locks; with a scope only the locks among the scope's rooms are replaced. */
export function setLockedWindowIds(ids: readonly string[], scope?: readonly string[]): void {
  const state = get();
  const kept = scope ? without(state.lockedWindowIds, scope) : [];
  const next = [...new Set([...kept, ...ids])].filter((id) => state.openWindows.includes(id));
  set({ lockedWindowIds: next });
}

/** Fits the open set to `n` visible windows, closing the least recently used ones. */
export function setMaxVisibleWindows(n: number): void {
  const limit = clampVisible(n);
  const state = get();
  const over = roomsOverLimit(
    state.openWindows,
    state.recentWindowIds,
    state.lockedWindowIds,
    state.activeWindowId,
    limit,
  );
  if (state.maxVisibleWindows !== limit) set({ maxVisibleWindows: limit });
  for (const roomId of over) closeWindow(roomId);
}

/** Replaces the open set (a restored layout); rooms not open before go through the open flow. */
export function replaceWindows(ids: readonly string[]): Promise<void> {
  const state = get();
  const open = [...new Set(ids)];
  const closed = without(state.openWindows, open);
  const added = without(open, state.openWindows);
  const active =
    state.activeWindowId && open.includes(state.activeWindowId)
      ? state.activeWindowId
      : (open[0] ?? null);
  for (const roomId of added) if (!roomOf(roomId)) upsertRoomSnapshot(placeholder(roomId));
  const now = get();
  set({
    ...openPatch(open, active),
    recentWindowIds: [
      ...now.recentWindowIds.filter((id) => open.includes(id)),
      ...open.filter((id) => !now.recentWindowIds.includes(id)),
    ],
    lockedWindowIds: without(now.lockedWindowIds, closed),
    roomOpenStatusById: {
      ...omit(now.roomOpenStatusById, closed),
      ...Object.fromEntries(added.map((id) => [id, 'loading' as const])),
    },
    highlightedMessageByRoom: omit(now.highlightedMessageByRoom, closed),
  });
  return Promise.all(
    added.map((roomId) => {
      const run = prepareRoom(roomId, false).finally(() => openFlights.delete(roomId));
      openFlights.set(roomId, run);
      return run.catch(() => undefined);
    }),
  ).then(() => undefined);
}

/** Closes every window and returns to the multi layout (tenant switch, logout). */
export function closeAllWindows(): void {
  set({
    ...openPatch([], null),
    recentWindowIds: [],
    lockedWindowIds: [],
    layoutMode: 'multi',
    roomOpenStatusById: {},
    highlightedMessageByRoom: {},
  });
}

/** Resolves once no open flow runs. */
export async function whenWindowsSettled(): Promise<void> {
  while (openFlights.size > 0) await Promise.allSettled([...openFlights.values()]);
}
