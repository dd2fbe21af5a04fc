// The mini-apps open in each chat window: the right-panel tabs, the embedded panel and what the
// pages changed (titles, unread numbers, badges).
import { create } from 'zustand';
import { registerSessionPart, SCOPE_ENDS } from '@/session/accountSession';
import type { PexoItem } from '../pexoItem';

export type TabLocation = 'Toolbar' | 'Extend' | 'MessageMenu' | 'CustomerProfile' | 'ContactIndex';

export interface TabMessage {
  id: string;
  type: string;
  text?: string;
}

export interface RoomPexoTab {
  /** The item shown; a card's temporary mini-app stands in for a listed one. */
  item: PexoItem;
  location: TabLocation;
  message?: TabMessage;
  /** Set when the tab holds a card's mini-app that the tenant has not listed. */
  temporary?: boolean;
}

export interface RoomPexoState {
  tabs: RoomPexoTab[];
  activeTabId: string | null;
  panelOpen: boolean;
  embedOpen: boolean;
  activeEmbedId: string | null;
  embedTitle: string | null;
  titles: Record<string, string>;
  unread: Record<string, number>;
  badge: Record<string, boolean>;
}

const EMPTY: RoomPexoState = {
  tabs: [],
  activeTabId: null,
  panelOpen: false,
  embedOpen: false,
  activeEmbedId: null,
  embedTitle: null,
  titles: {},
  unread: {},
  badge: {},
};

export const useRoomPexoStore = create<{ byRoom: Record<string, RoomPexoState> }>(() => ({
  byRoom: {},
}));

registerSessionPart({
  name: 'room mini-apps',
  ends: SCOPE_ENDS,
  drop: () => useRoomPexoStore.setState({ byRoom: {} }),
});

export const roomPexoOf = (roomId: string): RoomPexoState =>
  useRoomPexoStore.getState().byRoom[roomId] ?? EMPTY;

export function useRoomPexo(roomId: string): RoomPexoState {
  return useRoomPexoStore((state) => state.byRoom[roomId] ?? EMPTY);
}

function without<T>(record: Record<string, T>, key: string): Record<string, T> {
  const copy = { ...record };
  delete copy[key];
  return copy;
}

function patch(roomId: string, change: (state: RoomPexoState) => Partial<RoomPexoState>): void {
  useRoomPexoStore.setState((store) => {
    const before = store.byRoom[roomId] ?? EMPTY;
    return { byRoom: { ...store.byRoom, [roomId]: { ...before, ...change(before) } } };
  });
}

/**
 * Adds a tab for the item (or moves its tab first, taking the new location and message), makes it
 * active and opens the panel; the embedded panel closes.
 */
export function openRightTab(roomId: string, tab: RoomPexoTab): void {
  patch(roomId, (state) => {
    const existing = state.tabs.find((entry) => entry.item.id === tab.item.id);
    const merged: RoomPexoTab = existing
      ? { ...existing, ...tab, message: tab.message ?? existing.message }
      : tab;
    return {
      tabs: [merged, ...state.tabs.filter((entry) => entry.item.id !== tab.item.id)],
      activeTabId: tab.item.id,
      panelOpen: true,
      embedOpen: false,
    };
  });
}

export function activateRightTab(roomId: string, itemId: string): void {
  patch(roomId, (state) =>
    state.tabs.some((tab) => tab.item.id === itemId) ? { activeTabId: itemId } : {},
  );
}

/**
 * Closes a tab: its unread number and badge are cleared; the first remaining tab becomes active,
 * or none when the panel goes back to its own details.
 */
export function closeRightTab(
  roomId: string,
  itemId: string,
  options: { toDetails?: boolean } = {},
): void {
  patch(roomId, (state) => {
    const tabs = state.tabs.filter((tab) => tab.item.id !== itemId);
    const unread = without(state.unread, itemId);
    const badge = without(state.badge, itemId);
    return {
      tabs,
      activeTabId: options.toDetails
        ? null
        : state.activeTabId === itemId
          ? (tabs[0]?.item.id ?? null)
          : state.activeTabId,
      panelOpen: state.panelOpen && tabs.length > 0,
      unread,
      badge,
    };
  });
}

export function setRightPanelOpen(roomId: string, open: boolean): void {
  patch(roomId, () => ({ panelOpen: open }));
}

/** Opens the embedded panel on the item; the right panel closes. */
export function openEmbed(roomId: string, itemId: string): void {
  patch(roomId, (state) => ({
    embedOpen: true,
    activeEmbedId: itemId,
    embedTitle: state.activeEmbedId === itemId ? state.embedTitle : null,
    panelOpen: false,
  }));
}

export function closeEmbed(roomId: string): void {
  patch(roomId, () => ({ embedOpen: false }));
}

export function setEmbedTitle(roomId: string, title: string | null): void {
  patch(roomId, () => ({ embedTitle: title }));
}

export function setPexoTitle(roomId: string, itemId: string, title: string): void {
  patch(roomId, (state) => ({ titles: { ...state.titles, [itemId]: title } }));
}

/** A page's unread number; 0 also clears its badge. */
export function setPexoUnread(roomId: string, itemId: string, count: number): void {
  patch(roomId, (state) => ({
    unread: { ...state.unread, [itemId]: count },
    badge: count === 0 ? { ...state.badge, [itemId]: false } : state.badge,
  }));
}

/** A page's badge; off also clears its unread number. */
export function setPexoBadge(roomId: string, itemId: string, on: boolean): void {
  patch(roomId, (state) => ({
    badge: { ...state.badge, [itemId]: on },
    unread: on ? state.unread : { ...state.unread, [itemId]: 0 },
  }));
}

/** Forgets a room's mini-apps (its window closed). */
export function dropRoomPexo(roomId: string): void {
  useRoomPexoStore.setState((store) => {
    return { byRoom: without(store.byRoom, roomId) };
  });
}
