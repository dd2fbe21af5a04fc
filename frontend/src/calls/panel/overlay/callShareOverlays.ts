// The two call-share windows of the main window: opened or updated with the latest state, fed
// through a one-slot queue, and closed together. A generation makes every opening started
// before a close harmless.
import { createLogger } from '@/lib/logger';
import { translate } from '@/i18n';
import {
  closeWindow,
  createOverlayWindow,
  currentLogicalMonitor,
  emitToWindow,
  isDesktopShell,
  listWindowLabels,
  setWindowLogicalSize,
  SHELL_EVENTS,
  showWindow,
  subscribeShellEvent,
  type LogicalMonitor,
  type OverlayWindowOptions,
} from '@/shell';
import {
  MEMBERS_HEADER_HEIGHT,
  MEMBER_TILE_HEIGHT,
  MEMBERS_MIN_HEIGHT,
  MEMBERS_WIDTH,
} from '../callView';
import {
  CONTROLS_LABEL,
  MEMBERS_LABEL,
  OVERLAY_STATE_STORAGE_KEY,
  parseOverlayAction,
  sameWithoutCameraFrames,
  withoutCameraFrames,
  type CallOverlayAction,
  type CallOverlayState,
} from './overlayState';

const log = createLogger('[CallMeetingPanel]');

export const CONTROLS_WIDTH = 430;
export const CONTROLS_HEIGHT = 118;
const FALLBACK_MONITOR: LogicalMonitor = { x: 0, y: 0, width: 1440, height: 900 };

export function overlayMembersHeight(count: number, monitorHeight: number): number {
  return Math.min(
    Math.max(MEMBERS_MIN_HEIGHT, MEMBERS_HEADER_HEIGHT + MEMBER_TILE_HEIGHT * count),
    Math.max(MEMBERS_MIN_HEIGHT, monitorHeight - 90),
  );
}

interface Waiter {
  resolve(): void;
  reject(error: unknown): void;
}

/** A state with its copy for the controls window and that copy's text. */
interface Delivery {
  state: CallOverlayState;
  stripped: CallOverlayState;
  text: string;
}

/** The latest delivery's stripped copy and text, reused while only camera frames change. */
let lastDelivery: Delivery | null = null;

function deliveryOf(state: CallOverlayState): Delivery {
  const previous = lastDelivery;
  // against the stripped copy, which no caller holds: a state changed in place still counts
  if (previous && sameWithoutCameraFrames(previous.stripped, state)) {
    lastDelivery = { state, stripped: previous.stripped, text: previous.text };
  } else {
    const stripped = withoutCameraFrames(state);
    lastDelivery = { state, stripped, text: JSON.stringify(stripped) };
  }
  return lastDelivery;
}

interface Slot {
  delivery: Delivery;
  force: boolean;
  generation: number;
  waiters: Waiter[];
}

let generation = 0;
let opening: Promise<boolean> | null = null;
let windowsUp = false;
let monitorHeight = FALLBACK_MONITOR.height;
let shownMembersHeight: number | null = null;
let latest: Delivery | null = null;
let lastStoredText: string | null = null;
let lastControlsText: string | null = null;
let slot: Slot | null = null;
let working = false;

function pageOrigin(): string {
  const origin = typeof window === 'undefined' ? '' : window.location.origin;
  return origin && origin !== 'null' ? origin : 'app://localhost';
}

function remember(delivery: Delivery): void {
  latest = delivery;
  const { text } = delivery;
  if (text === lastStoredText) return;
  try {
    localStorage.setItem(OVERLAY_STATE_STORAGE_KEY, text);
    lastStoredText = text;
  } catch {
    // storage full or refused: the windows still get the state by event
  }
}

function queueState(delivery: Delivery, force: boolean, forGeneration: number): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (slot && slot.generation === forGeneration) {
      slot.delivery = delivery;
      slot.force ||= force;
      slot.waiters.push({ resolve, reject });
    } else {
      slot?.waiters.forEach((waiter) => waiter.resolve());
      slot = { delivery, force, generation: forGeneration, waiters: [{ resolve, reject }] };
    }
    void drain();
  });
}

async function drain(): Promise<void> {
  if (working) return;
  working = true;
  try {
    while (slot) {
      const current = slot;
      slot = null;
      if (current.generation !== generation) {
        current.waiters.forEach((waiter) => waiter.resolve());
        continue;
      }
      try {
        const { state, stripped, text } = current.delivery;
        const sends = [emitToWindow(MEMBERS_LABEL, SHELL_EVENTS.callShareOverlayState, state)];
        const toControls = current.force || text !== lastControlsText;
        if (toControls)
          sends.push(emitToWindow(CONTROLS_LABEL, SHELL_EVENTS.callShareOverlayState, stripped));
        await Promise.all(sends);
        if (toControls) lastControlsText = text;
        current.waiters.forEach((waiter) => waiter.resolve());
      } catch (error) {
        current.waiters.forEach((waiter) => waiter.reject(error));
      }
    }
  } finally {
    working = false;
  }
}

function windowOptions(
  label: string,
  title: string,
  x: number,
  y: number,
  width: number,
  height: number,
): OverlayWindowOptions {
  return {
    url: `${pageOrigin()}/?window=${label}`,
    title,
    x,
    y,
    width,
    height,
    resizable: false,
    decorations: false,
    transparent: true,
    alwaysOnTop: true,
    skipTaskbar: true,
    visible: true,
  };
}

/** Shows the window when it exists, else creates it; a window made after a close is closed again. */
async function ensureWindow(
  label: string,
  options: OverlayWindowOptions,
  existing: readonly string[],
  forGeneration: number,
): Promise<void> {
  if (existing.includes(label)) {
    await showWindow(label);
    if (label === MEMBERS_LABEL)
      await setWindowLogicalSize(label, options.width ?? MEMBERS_WIDTH, options.height ?? 0);
    return;
  }
  await createOverlayWindow(label, options);
  if (forGeneration !== generation) await closeWindow(label).catch(() => undefined);
}

async function openWindows(forGeneration: number): Promise<boolean> {
  const stale = () => forGeneration !== generation;
  const monitor = (await currentLogicalMonitor().catch(() => null)) ?? FALLBACK_MONITOR;
  if (stale()) return false;
  monitorHeight = monitor.height;
  const existing = await listWindowLabels();
  if (stale()) return false;
  const height = overlayMembersHeight(latest?.state.participants.length ?? 0, monitor.height);
  const controls = windowOptions(
    CONTROLS_LABEL,
    translate('chat:callPanel.overlay.controlsTitle'),
    monitor.x + Math.round((monitor.width - CONTROLS_WIDTH) / 2),
    monitor.y + 8,
    CONTROLS_WIDTH,
    CONTROLS_HEIGHT,
  );
  const members = windowOptions(
    MEMBERS_LABEL,
    translate('chat:callPanel.overlay.membersTitle'),
    monitor.x + monitor.width - MEMBERS_WIDTH - 12,
    monitor.y + 66,
    MEMBERS_WIDTH,
    height,
  );
  await Promise.all([
    ensureWindow(CONTROLS_LABEL, controls, existing, forGeneration),
    ensureWindow(MEMBERS_LABEL, members, existing, forGeneration),
  ]);
  if (stale() || !latest) return false;
  shownMembersHeight = height;
  await queueState(latest, true, forGeneration);
  if (stale()) return false;
  windowsUp = true;
  return true;
}

/**
 * Opens the call-share windows, or updates them when they are up. True when the windows exist
 * and received the state; false outside the shell or when a close came first.
 */
export async function openCallShareOverlays(state: CallOverlayState): Promise<boolean> {
  if (!isDesktopShell()) return false;
  const delivery = deliveryOf(state);
  remember(delivery);
  if (windowsUp) {
    try {
      const height = overlayMembersHeight(state.participants.length, monitorHeight);
      if (height !== shownMembersHeight) {
        await setWindowLogicalSize(MEMBERS_LABEL, MEMBERS_WIDTH, height);
        shownMembersHeight = height;
      }
      await queueState(delivery, false, generation);
      return true;
    } catch (error) {
      log.warn('call-share windows did not take the update; opening them again', error);
      windowsUp = false;
    }
  }
  if (opening) return opening;
  const forGeneration = generation;
  const flight = openWindows(forGeneration).finally(() => {
    if (opening === flight) opening = null;
  });
  opening = flight;
  return flight;
}

/** Closes both call-share windows; nothing outside the shell. */
export async function closeCallShareOverlays(): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    localStorage.removeItem(OVERLAY_STATE_STORAGE_KEY);
  } catch {
    // nothing stored to remove
  }
  latest = null;
  lastDelivery = null;
  lastStoredText = null;
  generation += 1;
  opening = null;
  windowsUp = false;
  shownMembersHeight = null;
  lastControlsText = null;
  const labels = await listWindowLabels().catch(() => [] as string[]);
  await Promise.allSettled(
    labels
      .filter((label) => label === CONTROLS_LABEL || label === MEMBERS_LABEL)
      .map((label) => closeWindow(label)),
  );
}

/** Hears the buttons of the call-share windows; the returned function stops listening. */
export function listenCallShareOverlayActions(
  callback: (action: CallOverlayAction) => void,
): () => void {
  return subscribeShellEvent<unknown>(SHELL_EVENTS.callShareOverlayAction, (payload) => {
    const action = parseOverlayAction(payload);
    if (action) callback(action);
    else log.warn('unknown call-share action ignored');
  });
}
