// The right panel of the chat windows: which room's panel is open (one at a time, the single
// focus), its share of the window per room, and the layout remembered to restore on closing.
import { create } from 'zustand';
import { useChatStore } from '../chatStore';
import { TEAM_ROOM_TYPES } from '../chatTypes';
import {
  replaceWindows,
  setActiveWindow,
  setLayoutMode,
  setLockedWindowIds,
} from './windowActions';
import type { LayoutMode } from './windowRules';

export const PANEL_SHARE_MIN = 0.3;
export const PANEL_SHARE_MAX = 0.7;
export const PANEL_SHARE_DEFAULT = 0.3;
export const PANEL_SHARE_TEAM = 0.7;

interface RememberedLayout {
  open: string[];
  active: string | null;
  layout: LayoutMode;
  locks: string[];
}

export interface WindowPanelState {
  panelRoomId: string | null;
  /** The tab the panel was asked to show (the customer profile's tasks). */
  requestedTab: string | null;
  shareByRoom: Record<string, number>;
  remembered: RememberedLayout | null;
}

const INITIAL: WindowPanelState = {
  panelRoomId: null,
  requestedTab: null,
  shareByRoom: {},
  remembered: null,
};

export const useWindowPanelStore = create<WindowPanelState>(() => ({ ...INITIAL }));

export const clampShare = (share: number) =>
  Math.min(PANEL_SHARE_MAX, Math.max(PANEL_SHARE_MIN, Number.isFinite(share) ? share : 0));

/** The panel's share of the window for a room: the dragged one, else 0.7 for team rooms. */
export function panelShareOf(roomId: string): number {
  const dragged = useWindowPanelStore.getState().shareByRoom[roomId];
  if (dragged !== undefined) return dragged;
  const room = useChatStore.getState().roomSnapshotsById[roomId];
  return room && TEAM_ROOM_TYPES.has(room.roomType) ? PANEL_SHARE_TEAM : PANEL_SHARE_DEFAULT;
}

export function setPanelShare(roomId: string, share: number): void {
  const state = useWindowPanelStore.getState();
  useWindowPanelStore.setState({
    shareByRoom: { ...state.shareByRoom, [roomId]: clampShare(share) },
  });
}

/**
 * Opens a room's panel exclusively (at `tab` when given): the layout is remembered and every other
 * window closes.
 */
export async function openRightPanel(roomId: string, tab?: string): Promise<void> {
  const chat = useChatStore.getState();
  const panel = useWindowPanelStore.getState();
  const remembered = panel.remembered ?? {
    open: [...chat.openWindows],
    active: chat.activeWindowId,
    layout: chat.layoutMode,
    locks: [...chat.lockedWindowIds],
  };
  useWindowPanelStore.setState({ panelRoomId: roomId, requestedTab: tab ?? null, remembered });
  setLayoutMode('single');
  await replaceWindows([roomId]);
  setActiveWindow(roomId);
}

/** Closes the panel and restores the remembered layout, open set, locks and active room. */
export async function closeRightPanel(): Promise<void> {
  const { remembered, panelRoomId } = useWindowPanelStore.getState();
  useWindowPanelStore.setState({ panelRoomId: null, requestedTab: null, remembered: null });
  if (!remembered) return;
  const open = remembered.open.includes(panelRoomId ?? '')
    ? remembered.open
    : [...(panelRoomId ? [panelRoomId] : []), ...remembered.open];
  setLayoutMode(remembered.layout);
  const restoring = replaceWindows(open);
  setLockedWindowIds(remembered.locks);
  setActiveWindow(remembered.active ?? open[0] ?? null);
  await restoring;
}

/** No panel and nothing remembered (tenant switch, logout). */
export function resetWindowPanels(): void {
  useWindowPanelStore.setState({ ...INITIAL });
}
