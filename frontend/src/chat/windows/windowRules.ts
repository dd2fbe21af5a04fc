// The window rules of the messages view: which rooms stay open when one more opens, how the
// width decides the visible count, which open rooms are shown, and the minimum main-window size.

export const NAV_RAIL_WIDTH = 60;
export const ROOM_LIST_WIDTH = 375;
export const ROOM_LIST_NARROW_WIDTH = 312;
export const MIN_WINDOW_WIDTH = 420;
export const RIGHT_PANEL_MIN_WIDTH = 360;
export const PANEL_DIVIDER_WIDTH = 4;
export const MAX_VISIBLE_WINDOWS = 4;
export const MIN_MAIN_WINDOW_HEIGHT = 800;
export const MIN_MAIN_WIDTH = NAV_RAIL_WIDTH + ROOM_LIST_NARROW_WIDTH + MIN_WINDOW_WIDTH;
export const MIN_MAIN_WIDTH_WITH_PANEL =
  MIN_MAIN_WIDTH + RIGHT_PANEL_MIN_WIDTH + PANEL_DIVIDER_WIDTH;

export type LayoutMode = 'multi' | 'single';

export const clampVisible = (n: number) =>
  Math.min(MAX_VISIBLE_WINDOWS, Math.max(1, Number.isFinite(n) ? Math.floor(n) : 1));

export interface OpenSetChoice {
  open: string[];
  closed: string[];
  /** Every room that would have to close is locked: nothing opens. */
  blocked: boolean;
}

/** The open set after `roomId` opens in the multi layout with `limit` visible windows. */
export function chooseOpenSet(
  open: readonly string[],
  roomId: string,
  limit: number,
  locked: readonly string[],
): OpenSetChoice {
  const next = open.includes(roomId) ? [...open] : [roomId, ...open];
  const closed: string[] = [];
  const max = clampVisible(limit);
  while (next.length > max) {
    let index = -1;
    for (let i = next.length - 1; i >= 0; i -= 1) {
      const id = next[i]!;
      if (id !== roomId && !locked.includes(id)) {
        index = i;
        break;
      }
    }
    if (index < 0) return { open: [...open], closed: [], blocked: true };
    closed.push(...next.splice(index, 1));
  }
  return { open: next, closed, blocked: false };
}

/**
 * The rooms `setMaxVisibleWindows` closes so that `open` fits `limit`: the least recently used
 * ones that are not active, unlocked ones first, then locked ones.
 */
export function roomsOverLimit(
  open: readonly string[],
  recent: readonly string[],
  locked: readonly string[],
  active: string | null,
  limit: number,
): string[] {
  const excess = open.length - clampVisible(limit);
  if (excess <= 0) return [];
  const recency = (id: string) => {
    const index = recent.indexOf(id);
    return index < 0 ? Number.MAX_SAFE_INTEGER : index;
  };
  const candidates = open
    .filter((id) => id !== active)
    .sort((a, b) => {
      const lockOrder = Number(locked.includes(a)) - Number(locked.includes(b));
      return lockOrder !== 0 ? lockOrder : recency(b) - recency(a);
    });
  return candidates.slice(0, excess);
}

export interface WidthLayout {
  listWidth: number;
  visible: number;
}

/** The room list width and the visible window count for the measured widths. */
export function layoutForWidth(input: {
  windowWidth: number;
  hostWidth: number;
  visible: number;
  panelOpen: boolean;
}): WidthLayout {
  const available = input.windowWidth - NAV_RAIL_WIDTH;
  const minimumHost =
    clampVisible(input.visible) * MIN_WINDOW_WIDTH +
    (input.panelOpen ? RIGHT_PANEL_MIN_WIDTH + PANEL_DIVIDER_WIDTH : 0);
  const narrow = available < minimumHost + ROOM_LIST_WIDTH || input.hostWidth < minimumHost;
  const listWidth = narrow ? ROOM_LIST_NARROW_WIDTH : ROOM_LIST_WIDTH;
  const usable = Math.min(input.hostWidth, available - listWidth);
  return { listWidth, visible: clampVisible(usable / MIN_WINDOW_WIDTH) };
}

/** The minimum main-window size the view asks the shell for. */
export const minimumMainWindowSize = (panelOpen: boolean) => ({
  minWidth: panelOpen ? MIN_MAIN_WIDTH_WITH_PANEL : MIN_MAIN_WIDTH,
  minHeight: MIN_MAIN_WINDOW_HEIGHT,
});

/**
 * The rooms the window manager shows: in single layout the active room (else the first open one);
 * in multi layout the active room and the locked rooms first, then the others in order.
 */
export function shownWindowIds(input: {
  open: readonly string[];
  locked: readonly string[];
  active: string | null;
  layout: LayoutMode;
  visible: number;
}): string[] {
  const active = input.active && input.open.includes(input.active) ? input.active : null;
  if (input.layout === 'single') {
    const only = active ?? input.open[0];
    return only ? [only] : [];
  }
  const ordered = [
    ...(active ? [active] : []),
    ...input.open.filter((id) => id !== active && input.locked.includes(id)),
    ...input.open.filter((id) => id !== active && !input.locked.includes(id)),
  ];
  return ordered.slice(0, clampVisible(input.visible));
}

/** At most `maxVisible - 1` windows can be locked. */
export const canLockAnother = (locked: readonly string[], maxVisible: number) =>
  locked.length < clampVisible(maxVisible) - 1;
