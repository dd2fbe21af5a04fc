// The right panel of the chat windows: which room's panel is open (one at a time, the single
// focus) and its share of the window per room.
import { create } from 'zustand';
import { useRoomListStore } from '../stores/roomListStore';
import { TEAM_ROOM_TYPES } from '../chatTypes';
import { setActiveWindow } from '../stores/windowStore';

export const PANEL_SHARE_MIN = 0.3;
export const PANEL_SHARE_MAX = 0.7;
export const PANEL_SHARE_DEFAULT = 0.3;
export const PANEL_SHARE_TEAM = 0.7;

export interface WindowPanelState {
  panelRoomId: string | null;
  /** The tab the panel was asked to show (the customer profile's tasks). */
  requestedTab: string | null;
  shareByRoom: Record<string, number>;
}

const INITIAL: WindowPanelState = {
  panelRoomId: null,
  requestedTab: null,
  shareByRoom: {},
};

export const useWindowPanelStore = create<WindowPanelState>(() => ({ ...INITIAL }));

export const clampShare = (share: number) =>
  Math.min(PANEL_SHARE_MAX, Math.max(PANEL_SHARE_MIN, Number.isFinite(share) ? share : 0));

/** The panel's share of the window for a room: the dragged one, else 0.7 for team rooms. */
export function panelShareOf(roomId: string): number {
  const dragged = useWindowPanelStore.getState().shareByRoom[roomId];
  if (dragged !== undefined) return dragged;
  const room = useRoomListStore.getState().roomSnapshotsById[roomId];
  return room && TEAM_ROOM_TYPES.has(room.roomType) ? PANEL_SHARE_TEAM : PANEL_SHARE_DEFAULT;
}

export function setPanelShare(roomId: string, share: number): void {
  const state = useWindowPanelStore.getState();
  useWindowPanelStore.setState({
    shareByRoom: { ...state.shareByRoom, [roomId]: clampShare(share) },
  });
}

/**
 * Opens a room's panel (at `tab` when given) and makes its window the active one. It is the one
 * panel open; the other windows stay open, with their locks, beside it.
 */
export function openRightPanel(roomId: string, tab?: string): void {
  useWindowPanelStore.setState({ panelRoomId: roomId, requestedTab: tab ?? null });
  setActiveWindow(roomId);
}

/** Closes the panel; the windows stay as they are. */
export function closeRightPanel(): void {
  useWindowPanelStore.setState({ panelRoomId: null, requestedTab: null });
}

/** No panel and no dragged shares (tenant switch, logout). */
export function resetWindowPanels(): void {
  useWindowPanelStore.setState({ ...INITIAL });
}
