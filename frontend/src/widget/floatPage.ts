// The widget window's page: a round button that opens the main window, can be dragged around the
// screen, shows the unread badge and offers a small in-window menu on a secondary click.
import { getI18n } from '@/i18n';
import {
  focusWidgetWindow,
  getCurrentWindow,
  hideWidgetWindow,
  logFrontend,
  moveWidgetBy,
  setWidgetPosition,
  showMainWindow,
  subscribeShellEvent,
  type Monitor,
} from '@/shell';
import {
  CONFIGURED_FALLBACK_POSITION,
  PressTracker,
  WIDGET_POSITION_KEY,
  WidgetContextMenu,
  defaultWidgetPosition,
  floatBadgeText,
  readStoredWidgetPosition,
  type Point,
} from './widgetRules';
import { PRODUCT_LOGO_SVG } from '@/lib/productLogo';

export const MONITOR_RETRY_DELAYS_MS = [0, 100, 250, 500, 1000] as const;

export interface FloatPageDeps {
  now: () => number;
  sleep: (ms: number) => Promise<void>;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  storage: Storage;
}

function defaultDeps(): FloatPageDeps {
  return {
    now: () => Date.now(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    requestFrame: (callback) => window.requestAnimationFrame(callback),
    cancelFrame: (handle) => window.cancelAnimationFrame(handle),
    storage: window.localStorage,
  };
}

/** Writes one "[WidgetPosition]" line into the shell's log; failures are ignored. */
export function logWidgetPosition(event: string, data: unknown, now = Date.now()): void {
  logFrontend('info', `[WidgetPosition] ${event} ${JSON.stringify(data ?? {})}`, now).catch(
    () => undefined,
  );
}

function describeMonitor(monitor: Monitor) {
  return {
    position: { x: monitor.position.x, y: monitor.position.y },
    workArea: {
      x: monitor.workArea.position.x,
      y: monitor.workArea.position.y,
      width: monitor.workArea.size.width,
      height: monitor.workArea.size.height,
    },
    size: { width: monitor.size.width, height: monitor.size.height },
  };
}

async function tryMonitor(read: () => Promise<Monitor | null>): Promise<Monitor | null> {
  try {
    return await read();
  } catch {
    return null;
  }
}

/** The monitor the widget is on: current, else primary, else the first available; five tries. */
export async function resolveWidgetMonitor(
  deps: Pick<FloatPageDeps, 'sleep'>,
): Promise<Monitor | null> {
  const current = getCurrentWindow();
  for (const delay of MONITOR_RETRY_DELAYS_MS) {
    if (delay > 0) await deps.sleep(delay);
    const monitor =
      (await tryMonitor(() => current.currentMonitor())) ??
      (await tryMonitor(() => current.primaryMonitor()));
    if (monitor) {
      logWidgetPosition('monitor_resolved', { delay, ...describeMonitor(monitor) });
      return monitor;
    }
    const all = await tryMonitor(async () => (await current.availableMonitors())[0] ?? null);
    if (all) {
      const count = (await current.availableMonitors().catch(() => [])).length;
      logWidgetPosition('monitor_resolved_from_available', {
        delay,
        count,
        ...describeMonitor(all),
      });
      return all;
    }
    logWidgetPosition('monitor_unavailable', { delay });
  }
  logWidgetPosition('monitor_resolution_failed', { tries: MONITOR_RETRY_DELAYS_MS.length });
  return null;
}

const STYLE = `
html, body { margin: 0; padding: 0; width: 80px; height: 80px; background: transparent;
  overflow: hidden; user-select: none; -webkit-user-select: none; }
.lumo-float { position: relative; width: 80px; height: 80px; display: flex;
  align-items: center; justify-content: center; }
.lumo-float__button { position: relative; width: 56px; height: 56px; border-radius: 50%;
  border: none; padding: 0; background: #ffffff; color: #009fe8; cursor: pointer;
  box-shadow: 0 4px 12px rgba(0, 0, 0, 0.22); display: flex; align-items: center;
  justify-content: center; }
.lumo-float__button svg { width: 56px; height: 56px; display: block; }
.lumo-float__button[data-menu-open="true"] { pointer-events: none; }
.lumo-float__badge { position: absolute; top: 0; right: 0; height: 16px; min-width: 16px;
  padding: 0 4px; box-sizing: border-box; border-radius: 8px; background: #ff4d4f; color: #ffffff;
  font: bold 10px/16px sans-serif; text-align: center; }
.lumo-float__badge[hidden] { display: none; }
.lumo-float__overlay { position: absolute; inset: 0; display: flex; align-items: center;
  justify-content: center; background: transparent; }
.lumo-float__overlay[hidden] { display: none; }
.lumo-float__menu { display: flex; flex-direction: column; gap: 2px; padding: 4px;
  background: #ffffff; border-radius: 8px; box-shadow: 0 4px 12px rgba(0, 0, 0, 0.22); }
.lumo-float__menu button { border: none; background: transparent; font: 12px sans-serif;
  padding: 4px 12px; border-radius: 4px; cursor: pointer; color: #1f2329; }
.lumo-float__menu button:hover { background: #e6f6fd; }
`;

/** The in-window menu's texts are fixed: the same in every language of the application. */
export const WIDGET_MENU_TEXTS = { label: '浮窗菜单', hide: '隐藏', cancel: '取消' } as const;

interface FloatElements {
  button: HTMLButtonElement;
  badge: HTMLSpanElement;
  overlay: HTMLDivElement;
  hide: HTMLButtonElement;
  cancel: HTMLButtonElement;
}

function render(root: HTMLElement): FloatElements {
  const t = getI18n().t;
  const style = document.createElement('style');
  style.textContent = STYLE;
  document.head.appendChild(style);

  const container = document.createElement('div');
  container.className = 'lumo-float';

  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'lumo-float__button';
  button.setAttribute('aria-label', t('widget:openMainWindow'));
  button.innerHTML = PRODUCT_LOGO_SVG;

  const badge = document.createElement('span');
  badge.className = 'lumo-float__badge';
  badge.hidden = true;
  badge.setAttribute('data-testid', 'widget-badge');
  button.appendChild(badge);

  const overlay = document.createElement('div');
  overlay.className = 'lumo-float__overlay';
  overlay.hidden = true;
  const menu = document.createElement('div');
  menu.className = 'lumo-float__menu';
  menu.setAttribute('role', 'menu');
  menu.setAttribute('aria-label', WIDGET_MENU_TEXTS.label);
  const hide = document.createElement('button');
  hide.type = 'button';
  hide.setAttribute('role', 'menuitem');
  hide.textContent = WIDGET_MENU_TEXTS.hide;
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.setAttribute('role', 'menuitem');
  cancel.textContent = WIDGET_MENU_TEXTS.cancel;
  menu.append(hide, cancel);
  overlay.appendChild(menu);

  container.append(button, overlay);
  root.appendChild(container);
  return { button, badge, overlay, hide, cancel };
}

/** Mounts the widget page into `root`; answers the function that takes it down again. */
export function mountFloatPage(
  root: HTMLElement,
  overrides: Partial<FloatPageDeps> = {},
): () => void {
  const deps: FloatPageDeps = { ...defaultDeps(), ...overrides };
  const elements = render(root);
  const tracker = new PressTracker();
  const disposers: Array<() => void> = [];
  let disposed = false;
  let pendingFrame: number | null = null;
  let lastKnownPosition: Point | null = null;

  const on = <E extends Event>(target: EventTarget, type: string, handler: (event: E) => void) => {
    target.addEventListener(type, handler as EventListener);
    disposers.push(() => target.removeEventListener(type, handler as EventListener));
  };

  const savePosition = (position: Point) => {
    lastKnownPosition = position;
    deps.storage.setItem(WIDGET_POSITION_KEY, JSON.stringify(position));
    logWidgetPosition('position_saved', position, deps.now());
  };

  const saveOuterPosition = async () => {
    try {
      const position = await getCurrentWindow().outerPosition();
      savePosition({ x: position.x, y: position.y });
    } catch (error) {
      console.error('Drag error:', error);
    }
  };

  // Dragging: one move_widget_by per animation frame with the movement since the last one.
  const applyPendingMove = async () => {
    pendingFrame = null;
    const delta = tracker.takePendingDelta();
    if (delta.x === 0 && delta.y === 0) return;
    if (await moveWidgetBy(delta.x, delta.y)) await saveOuterPosition();
  };

  const scheduleMove = () => {
    if (pendingFrame !== null) return;
    pendingFrame = deps.requestFrame(() => void applyPendingMove());
  };

  on<PointerEvent>(elements.button, 'pointerdown', (event) => {
    if (event.button !== 0) return;
    tracker.press({ x: event.screenX, y: event.screenY }, deps.now());
    try {
      elements.button.setPointerCapture?.(event.pointerId);
    } catch {
      // Capture is a convenience; moves still arrive while the pointer stays over the button.
    }
  });
  on<PointerEvent>(elements.button, 'pointermove', (event) => {
    if (!tracker.isPressed) return;
    if (tracker.move({ x: event.screenX, y: event.screenY })) scheduleMove();
  });
  const release = async (event: PointerEvent) => {
    if (event.button !== 0 || !tracker.isPressed) return;
    let moved: Promise<void> | null = null;
    if (pendingFrame !== null) {
      deps.cancelFrame(pendingFrame);
      moved = applyPendingMove();
    }
    const outcome = tracker.release(deps.now());
    if (moved) await moved;
    if (outcome === 'drag') await saveOuterPosition();
    if (outcome === 'click') await showMainWindow();
  };
  on<PointerEvent>(elements.button, 'pointerup', (event) => void release(event));

  // The in-window menu.
  const menu = new WidgetContextMenu(focusWidgetWindow, (state) => {
    const open = state === 'open';
    elements.overlay.hidden = !open;
    elements.button.dataset.menuOpen = String(open);
  });
  on(elements.button, 'contextmenu', (event) => {
    event.preventDefault();
    void menu.open();
  });
  on(elements.overlay, 'pointerdown', (event) => {
    if (event.target === elements.overlay) menu.close();
  });
  on(elements.cancel, 'click', () => menu.close());
  on(elements.hide, 'click', () => {
    menu.close();
    void hideWidgetWindow().then((hidden) => {
      if (!hidden) console.error('Hide widget error:', 'hide_widget_window failed');
    });
  });
  on(window, 'blur', () => {
    if (menu.state !== 'closed') menu.close();
  });
  on<KeyboardEvent>(document, 'keydown', (event) => {
    if (event.key === 'Escape' && menu.state !== 'closed') menu.close();
  });
  // No page context menu and no text selection anywhere on this page.
  on(document, 'contextmenu', (event) => event.preventDefault());
  on(document, 'selectstart', (event) => event.preventDefault());

  // Shell events.
  const subscribe = (event: string, handler: (payload: unknown) => void) => {
    disposers.push(
      subscribeShellEvent<unknown>(event, handler, (error: unknown) =>
        console.error(`listen ${event} failed:`, error),
      ),
    );
  };
  subscribe('update-unread-count', (payload) => {
    const text = floatBadgeText(payload);
    elements.badge.hidden = text === null;
    elements.badge.textContent = text ?? '';
  });
  subscribe('widget-context-menu-close', () => menu.close());

  // Position: restore once the page has loaded; save the last known one before it unloads.
  const applyDefaultPosition = async () => {
    const monitor = await resolveWidgetMonitor(deps);
    if (!monitor || disposed) return;
    const size = await getCurrentWindow().outerSize();
    const position = defaultWidgetPosition(monitor.workArea, size);
    logWidgetPosition('default_position_calculated', {
      ...position,
      windowSize: { width: size.width, height: size.height },
    });
    logWidgetPosition('set_position_request', position);
    if (!(await setWidgetPosition(position.x, position.y)))
      throw new Error('set_widget_position failed');
    lastKnownPosition = position;
    logWidgetPosition('default_position_applied', position);
  };

  const restore = async () => {
    try {
      const raw = deps.storage.getItem(WIDGET_POSITION_KEY);
      logWidgetPosition('restore_start', {
        key: WIDGET_POSITION_KEY,
        raw,
        fallback: CONFIGURED_FALLBACK_POSITION,
      });
      const reading = readStoredWidgetPosition(raw);
      if (reading.kind === 'position') {
        logWidgetPosition('set_position_request', reading.position);
        if (!(await setWidgetPosition(reading.position.x, reading.position.y))) {
          throw new Error('set_widget_position failed');
        }
        lastKnownPosition = reading.position;
        logWidgetPosition('saved_position_applied', reading.position);
        return;
      }
      if (reading.kind === 'rejected') {
        logWidgetPosition('saved_position_rejected', { raw, reason: reading.reason });
      }
      await applyDefaultPosition();
    } catch (error) {
      logWidgetPosition('restore_failed', {
        message: error instanceof Error ? error.message : String(error),
      });
    }
  };
  if (document.readyState === 'complete') void restore();
  else on(window, 'load', () => void restore());

  on(window, 'beforeunload', () => {
    if (lastKnownPosition)
      deps.storage.setItem(WIDGET_POSITION_KEY, JSON.stringify(lastKnownPosition));
  });

  return () => {
    disposed = true;
    if (pendingFrame !== null) deps.cancelFrame(pendingFrame);
    for (const dispose of disposers.splice(0)) dispose();
    root.replaceChildren();
  };
}
