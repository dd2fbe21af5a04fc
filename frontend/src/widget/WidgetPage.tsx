// The widget rendered as a route of the application (route "/widget", or any route in a window
// labelled "widget"): drag moves the window directly, a click opens the main window.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { createLogger } from '@/lib/logger';
import {
  getCurrentWindow,
  hideWidgetWindow,
  isDesktopShell,
  PhysicalPosition,
  SHELL_EVENTS,
  showMainWindow,
  subscribeShellEvent,
} from '@/shell';
import { PRODUCT_LOGO_SVG } from '@/lib/productLogo';
import {
  DRAG_THRESHOLD_PX,
  ROUTE_WIDGET_POSITION_KEY,
  centreInWorkArea,
  clampIntoWorkArea,
  readStoredPoint,
  routeBadgeText,
  type Point,
  type Size,
  type WorkArea,
} from './widgetRules';

const log = createLogger('Widget');
export const ROUTE_WIDGET_SAVE_INTERVAL_MS = 1000;

interface Geometry {
  workArea: WorkArea;
  size: Size;
  scaleFactor: number;
}

async function readGeometry(): Promise<Geometry | null> {
  const current = getCurrentWindow();
  const monitor = (await current.currentMonitor()) ?? (await current.primaryMonitor());
  if (!monitor) return null;
  const size = await current.outerSize();
  return {
    workArea: {
      position: { x: monitor.workArea.position.x, y: monitor.workArea.position.y },
      size: { width: monitor.workArea.size.width, height: monitor.workArea.size.height },
    },
    size: { width: size.width, height: size.height },
    scaleFactor: await current.scaleFactor(),
  };
}

function readStored(): Point | null {
  const reading = readStoredPoint(localStorage.getItem(ROUTE_WIDGET_POSITION_KEY));
  return reading.kind === 'position' ? reading.position : null;
}

/** The window's outer position; the origin when the shell cannot tell. */
async function readOuterPosition(): Promise<Point> {
  try {
    const position = await getCurrentWindow().outerPosition();
    return { x: position.x, y: position.y };
  } catch {
    return { x: 0, y: 0 };
  }
}

interface DragState {
  pointer: Point;
  /** The window's outer position at the press; null until the shell has answered. */
  window: Point | null;
  moved: boolean;
}

export function WidgetPage() {
  const { t } = useTranslation('widget');
  const [badge, setBadge] = useState<string | null>(null);
  const geometry = useRef<Geometry | null>(null);
  const drag = useRef<DragState | null>(null);

  useEffect(
    () =>
      subscribeShellEvent<unknown>(SHELL_EVENTS.updateUnreadCount, (p) =>
        setBadge(routeBadgeText(p)),
      ),
    [],
  );

  useEffect(() => {
    if (!isDesktopShell()) return undefined;
    let cancelled = false;
    void (async () => {
      try {
        const read = await readGeometry();
        if (!read || cancelled) return;
        geometry.current = read;
        const stored = readStored();
        const target = stored
          ? clampIntoWorkArea(stored, read.size, read.workArea)
          : centreInWorkArea(read.size, read.workArea);
        await getCurrentWindow().setPosition(new PhysicalPosition(target.x, target.y));
      } catch (error) {
        log.warn('restore position failed', error);
      }
    })();
    const timer = setInterval(() => {
      getCurrentWindow()
        .outerPosition()
        .then((p) =>
          localStorage.setItem(ROUTE_WIDGET_POSITION_KEY, JSON.stringify({ x: p.x, y: p.y })),
        )
        .catch((error: unknown) => log.warn('save position failed', error));
    }, ROUTE_WIDGET_SAVE_INTERVAL_MS);
    return () => {
      cancelled = true;
      clearInterval(timer);
    };
  }, []);

  // The press is recorded at once: a release that arrives before the window position does is
  // still a click. The position only anchors a drag.
  const onPointerDown = (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    const state: DragState = {
      pointer: { x: event.screenX, y: event.screenY },
      window: null,
      moved: false,
    };
    drag.current = state;
    void readOuterPosition().then((position) => {
      state.window = position;
    });
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLButtonElement>) => {
    const state = drag.current;
    const area = geometry.current;
    if (!state || !area) return;
    const dx = event.screenX - state.pointer.x;
    const dy = event.screenY - state.pointer.y;
    if (!state.moved && Math.hypot(dx, dy) < DRAG_THRESHOLD_PX * area.scaleFactor) return;
    state.moved = true;
    if (!state.window) return;
    const target = clampIntoWorkArea(
      { x: state.window.x + dx * area.scaleFactor, y: state.window.y + dy * area.scaleFactor },
      area.size,
      area.workArea,
    );
    getCurrentWindow()
      .setPosition(new PhysicalPosition(Math.round(target.x), Math.round(target.y)))
      .catch((error: unknown) => log.warn('move failed', error));
  };

  const onPointerUp = () => {
    const state = drag.current;
    drag.current = null;
    if (state && !state.moved) void showMainWindow();
  };

  return (
    <div className="group relative flex h-screen w-screen select-none items-center justify-center bg-transparent">
      <button
        type="button"
        aria-label={t('openMainWindow')}
        className="relative h-14 w-14 rounded-full shadow-lg transition-transform hover:scale-110"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
      >
        <span className="block h-14 w-14" dangerouslySetInnerHTML={{ __html: PRODUCT_LOGO_SVG }} />
        {badge !== null && (
          <span className="absolute right-0 top-0 h-4 min-w-4 rounded-lg bg-[#ff4d4f] px-1 text-[10px] font-bold leading-4 text-white">
            {badge}
          </span>
        )}
      </button>
      <button
        type="button"
        aria-label={t('close')}
        className="absolute right-0 top-0 hidden h-4 w-4 items-center justify-center rounded-full bg-slate-700 text-[10px] leading-none text-white group-hover:flex"
        onClick={() => void hideWidgetWindow()}
      >
        <X className="h-3 w-3" aria-hidden="true" />
      </button>
    </div>
  );
}
