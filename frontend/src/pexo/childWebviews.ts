// Native child web views of the main window that host mini-app pages (desktop shell only; every
// operation does nothing outside it), and the main window's listener of their bridge requests.
import { createLogger } from '@/lib/logger';
import {
  closeWebview,
  createChildWebview,
  hideWebview,
  isDesktopShell,
  respondPexoBridgeRequest,
  setWebviewAutoResize,
  setWebviewPosition,
  setWebviewSize,
  SHELL_EVENTS,
  showWebview,
  subscribeShellEvent,
  toggleDevtoolsOf,
} from '@/shell';
import type { PexoHost } from './pexoHost';
import { isDevelopmentBuild } from './pexoUrls';
import { runPexoBridgeRequest } from './requestRunner';

const log = createLogger('[PEXO]');

export const CHILD_MOUNT_TIMEOUT_MS = 10_000;
export const CHILD_MOUNT_TIMEOUT_TEXT = '原生 Pexo 視圖初始化超時';
export const PARKED_BOUNDS: Readonly<ChildBounds> = { x: -20000, y: -20000, width: 1, height: 1 };

export interface ChildBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface ChildRecord {
  label: string;
  url: string;
  userAgent: string;
  createdAt: number;
  bounds: ChildBounds;
}

const children = new Map<string, ChildRecord>();
const handlers = new Map<string, PexoHost>();

/** The rectangle of a host element in the main window's logical coordinates; null when empty. */
export function childBoundsOf(rect: DOMRectReadOnly | ChildBounds): ChildBounds | null {
  if (rect.width <= 0 || rect.height <= 0) return null;
  const bounds = {
    x: Math.round(rect.x),
    y: Math.round(rect.y),
    width: Math.round(rect.width),
    height: Math.round(rect.height),
  };
  log.debug('child bounds resolved', bounds);
  return bounds;
}

async function place(label: string, bounds: ChildBounds): Promise<void> {
  await setWebviewPosition(label, bounds.x, bounds.y);
  await setWebviewSize(label, bounds.width, bounds.height);
  const record = children.get(label);
  if (record) record.bounds = { ...bounds };
}

function withTimeout<T>(work: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(CHILD_MOUNT_TIMEOUT_TEXT)), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

export interface ChildMount {
  label: string;
  url: string;
  bounds: ChildBounds;
  host: PexoHost;
}

async function createOrShow({ label, url, bounds }: ChildMount): Promise<void> {
  if (children.has(label)) {
    await place(label, bounds);
    await showWebview(label);
    log.info('child webview shown', { label });
    return;
  }
  await createChildWebview('main', {
    label,
    url,
    ...bounds,
    focus: false,
    zoomHotkeysEnabled: true,
    devtools: isDevelopmentBuild(),
  });
  children.set(label, {
    label,
    url,
    userAgent: navigator.userAgent,
    createdAt: Date.now(),
    bounds: { ...bounds },
  });
  await setWebviewAutoResize(label, false);
  await showWebview(label);
  log.info('child webview mounted', { label });
}

/** Creates (or moves and shows) the child web view of a host; fails after 10000 ms. */
export async function mountChildWebview(
  mount: ChildMount,
  timeoutMs = CHILD_MOUNT_TIMEOUT_MS,
): Promise<void> {
  if (!isDesktopShell()) return;
  handlers.set(mount.label, mount.host);
  ensureBridgeListener();
  try {
    await withTimeout(createOrShow(mount), timeoutMs);
  } catch (error) {
    log.error('error mount child webview', { label: mount.label }, error);
    throw error;
  }
}

export async function updateChildBounds(label: string, bounds: ChildBounds): Promise<void> {
  if (!isDesktopShell() || !children.has(label)) return;
  try {
    await place(label, bounds);
    log.debug('child webview bounds updated', { label, bounds });
  } catch (error) {
    log.warn('error update child webview bounds', { label }, error);
  }
}

/** Hides a child and parks it off-screen as 1 × 1. */
export async function hideChildWebview(label: string): Promise<void> {
  if (!isDesktopShell() || !children.has(label)) return;
  try {
    await hideWebview(label);
    await place(label, PARKED_BOUNDS);
  } catch (error) {
    log.warn('error hide child webview', { label }, error);
  }
}

export async function showChildWebview(label: string, bounds: ChildBounds): Promise<void> {
  if (!isDesktopShell() || !children.has(label)) return;
  try {
    await place(label, bounds);
    await showWebview(label);
  } catch (error) {
    log.warn('error show child webview', { label }, error);
  }
}

export async function unmountChildWebview(label: string): Promise<void> {
  handlers.delete(label);
  const existed = children.delete(label);
  if (!isDesktopShell() || !existed) return;
  try {
    await closeWebview(label);
    log.info('child webview unmounted', { label });
  } catch (error) {
    log.warn('error close child webview', { label }, error);
  }
}

export async function openChildDevtools(label: string): Promise<void> {
  if (!isDesktopShell()) return;
  if (!isDevelopmentBuild()) throw new Error('openDevtools is not available');
  await toggleDevtoolsOf(label);
}

export function listChildWebviews(): ChildRecord[] {
  return [...children.values()].map((record) => ({ ...record, bounds: { ...record.bounds } }));
}

/** Labels of the children currently created. */
export function childWebviewLabels(): string[] {
  return [...children.keys()];
}

// The bridge listener of the main window.

const SHORTCUT_KEYS: Record<string, { key: string; code: string }> = {
  search: { key: 'k', code: 'KeyK' },
  'quick-settings': { key: ',', code: 'Comma' },
  devtools: { key: 'F12', code: 'F12' },
};

interface Envelope {
  sourceLabel?: unknown;
  requestKey?: unknown;
  payload?: unknown;
}

function replayShortcut(params: Record<string, unknown>): boolean {
  const shortcut = typeof params.shortcut === 'string' ? params.shortcut : '';
  const keys = SHORTCUT_KEYS[shortcut];
  if (!keys) return false;
  if (shortcut === 'devtools' && !isDevelopmentBuild()) return false;
  document.dispatchEvent(
    new KeyboardEvent('keydown', {
      ...keys,
      metaKey: params.metaKey === true,
      ctrlKey: params.ctrlKey === true,
      bubbles: true,
      cancelable: true,
    }),
  );
  return true;
}

async function answerShortcut(requestKey: string, payload: Record<string, unknown>): Promise<void> {
  const params =
    payload.params && typeof payload.params === 'object'
      ? (payload.params as Record<string, unknown>)
      : {};
  log.info('host shortcut received from child', { shortcut: params.shortcut });
  const response = replayShortcut(params)
    ? { code: 'Pexo.OK', data: true }
    : { code: 'Pexo.NotSupport', msg: 'Unsupported host shortcut' };
  try {
    await respondPexoBridgeRequest(requestKey, response);
  } catch (error) {
    log.warn('host shortcut response failed', error);
  }
}

/** Serves one "pexo-bridge-request" event of the main window. */
export async function handleBridgeEnvelope(envelope: unknown): Promise<void> {
  const { sourceLabel, requestKey, payload } = (envelope ?? {}) as Envelope;
  if (
    typeof sourceLabel !== 'string' ||
    !sourceLabel ||
    typeof requestKey !== 'string' ||
    !requestKey ||
    payload === undefined ||
    payload === null
  ) {
    log.warn('invalid bridge request envelope');
    return;
  }
  const record = typeof payload === 'object' ? (payload as Record<string, unknown>) : {};
  if (record.method === '__lumoHostShortcut') {
    await answerShortcut(requestKey, record);
    return;
  }
  const host = handlers.get(sourceLabel);
  if (!host) {
    log.warn('bridge request context unavailable', { sourceLabel });
    try {
      await respondPexoBridgeRequest(requestKey, {
        code: 'Pexo.BridgeUnavailable',
        msg: 'PEXO host context unavailable',
      });
    } catch (error) {
      log.warn('bridge unavailable response failed', error);
    }
    return;
  }
  try {
    await runPexoBridgeRequest(sourceLabel, host, payload, (response) =>
      respondPexoBridgeRequest(requestKey, response),
    );
  } catch (error) {
    log.warn('bridge request handler rejected', error);
  }
}

let listening = false;

function ensureBridgeListener(): void {
  if (listening) return;
  listening = true;
  subscribeShellEvent<unknown>(
    SHELL_EVENTS.pexoBridgeRequest,
    (envelope) => void handleBridgeEnvelope(envelope),
    (error) => {
      listening = false;
      log.warn('bridge main listener registration failed', error);
    },
  );
}

/** The debug aid on `window.__LUMO_DEBUG__` (development builds only). */
export function installChildWebviewDebug(): void {
  if (!isDevelopmentBuild() || typeof window === 'undefined') return;
  const scope = window as unknown as { __LUMO_DEBUG__?: Record<string, unknown> };
  scope.__LUMO_DEBUG__ = {
    ...(scope.__LUMO_DEBUG__ ?? {}),
    openPexoChildWebviewDevtools: (label: string) => openChildDevtools(label),
    listPexoChildWebviews: () => listChildWebviews(),
  };
}
