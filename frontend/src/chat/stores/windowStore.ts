// The chat windows: the rooms open (most recently opened first), their use order, locks and
// layout, the visible limit, each room's open state and highlighted message, and the room the
// user is looking at. Every change of the open set goes through the actions here; the open flow
// (messages, refresh, subscriptions) is in `windows/windowActions.ts`.
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import {
  canLockAnother,
  chooseOpenSet,
  clampVisible,
  roomsOverLimit,
  type LayoutMode,
} from '../windows/windowRules';

const log = createLogger('ChatWindows');

export type RoomOpenStatus = 'loading' | 'ready' | 'failed';

export interface WindowState {
  openWindows: string[];
  recentWindowIds: string[];
  lockedWindowIds: string[];
  maxVisibleWindows: number;
  activeWindowId: string | null;
  layoutMode: LayoutMode;
  roomOpenStatusById: Record<string, RoomOpenStatus>;
  /** The message a room's list highlights, by room. */
  highlightedMessageByRoom: Record<string, string>;
  /** Rooms open in chat windows: their read state survives list refreshes. */
  openRoomIds: string[];
  /** The room the list selected or the active window shows. */
  activeRoomId: string | null;
}

export const initialWindowState = (): WindowState => ({
  openWindows: [],
  recentWindowIds: [],
  lockedWindowIds: [],
  maxVisibleWindows: 4,
  activeWindowId: null,
  layoutMode: 'multi',
  roomOpenStatusById: {},
  highlightedMessageByRoom: {},
  openRoomIds: [],
  activeRoomId: null,
});

export const useWindowStore = create<WindowState>(() => initialWindowState());

const get = () => useWindowStore.getState();
const set = (patch: Partial<WindowState>) => useWindowStore.setState(patch);

/** The rooms open in chat windows. */
export const openRoomIdsOf = (state: WindowState = get()): readonly string[] => state.openRoomIds;
/** The room the user is looking at. */
export const activeRoomIdOf = (state: WindowState = get()): string | null => state.activeRoomId;
export const isWindowOpen = (roomId: string) => get().openWindows.includes(roomId);

const without = (list: readonly string[], ids: readonly string[]) =>
  list.filter((id) => !ids.includes(id));
const front = (list: readonly string[], id: string) => [id, ...list.filter((x) => x !== id)];

function omit<T>(record: Record<string, T>, ids: readonly string[]): Record<string, T> {
  const next = { ...record };
  for (const id of ids) delete next[id];
  return next;
}

/** The open set as the rest of the chat knows it (rooms whose read state is kept). */
function openPatch(open: string[], active: string | null): Partial<WindowState> {
  return { openWindows: open, openRoomIds: open, activeWindowId: active, activeRoomId: active };
}

/**
 * Puts the room first in the open set and makes it active, closing what the layout and the
 * visible limit leave no room for (never a locked window). Answers whether it was open before,
 * or null when every window that would have to close is locked.
 */
export function showWindow(roomId: string): { wasOpen: boolean } | null {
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
      return null;
    }
    ({ open, closed } = choice);
  }
  set({
    ...openPatch(open, roomId),
    recentWindowIds: front(without(state.recentWindowIds, closed), roomId),
    lockedWindowIds: without(state.lockedWindowIds, closed),
    roomOpenStatusById: { ...omit(state.roomOpenStatusById, closed), [roomId]: 'loading' },
    highlightedMessageByRoom: omit(state.highlightedMessageByRoom, closed),
  });
  return { wasOpen };
}

/**
 * Replaces the open set (a restored layout); the active window stays when it is still open.
 * Answers the rooms that were not open before, their open state "loading".
 */
export function replaceOpenSet(ids: readonly string[]): string[] {
  const state = get();
  const open = [...new Set(ids)];
  const closed = without(state.openWindows, open);
  const added = without(open, state.openWindows);
  const active =
    state.activeWindowId && open.includes(state.activeWindowId)
      ? state.activeWindowId
      : (open[0] ?? null);
  set({
    ...openPatch(open, active),
    recentWindowIds: [
      ...state.recentWindowIds.filter((id) => open.includes(id)),
      ...open.filter((id) => !state.recentWindowIds.includes(id)),
    ],
    lockedWindowIds: without(state.lockedWindowIds, closed),
    roomOpenStatusById: {
      ...omit(state.roomOpenStatusById, closed),
      ...Object.fromEntries(added.map((id) => [id, 'loading' as const])),
    },
    highlightedMessageByRoom: omit(state.highlightedMessageByRoom, closed),
  });
  return added;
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

/** Makes an open window active and most recently used; false when it is not open. */
export function markWindowActive(roomId: string): boolean {
  const state = get();
  if (!state.openWindows.includes(roomId)) return false;
  set({
    activeWindowId: roomId,
    activeRoomId: roomId,
    recentWindowIds: front(state.recentWindowIds, roomId),
  });
  return true;
}

export function setActiveWindow(roomId: string | null): void {
  if (roomId !== null && !get().openWindows.includes(roomId)) return;
  set({ activeWindowId: roomId, activeRoomId: roomId });
}

/** The room the list selected (opened by the chat window once it exists). */
export function setActiveRoom(roomId: string | null): void {
  set({ activeRoomId: roomId });
}

export function setLayoutMode(mode: LayoutMode): void {
  set({ layoutMode: mode });
}

export function setRoomOpenStatus(roomId: string, status: RoomOpenStatus): void {
  set({ roomOpenStatusById: { ...get().roomOpenStatusById, [roomId]: status } });
}

/** The message the room's list highlights; null clears it. */
export function setHighlightedMessage(roomId: string, messageId: string | null): void {
  const next = { ...get().highlightedMessageByRoom };
  if (messageId) next[roomId] = messageId;
  else delete next[roomId];
  set({ highlightedMessageByRoom: next });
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

/** Back to no window; with `keep` the windows stay as they are (a scope change that keeps them). */
export function resetWindows(options: { keep?: boolean } = {}): void {
  if (!options.keep) useWindowStore.setState(initialWindowState());
}
