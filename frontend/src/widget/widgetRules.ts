// Pure rules of the widget window: the badge, the positions and the press/drag/click decision.

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface WorkArea {
  position: Point;
  size: Size;
}

export const WIDGET_POSITION_KEY = 'lumo_float_pos_v2';
export const ROUTE_WIDGET_POSITION_KEY = 'lumo_widget_pos';
/** The position the window configuration starts the widget at; never restored as a choice. */
export const CONFIGURED_FALLBACK_POSITION: Point = { x: 0, y: 300 };
export const DEFAULT_POSITION_MARGIN = 24;
export const DRAG_THRESHOLD_PX = 3;
export const CLICK_MAX_DURATION_MS = 300;

/** Badge text of the widget page: the payload as a number, hidden at 0 or below. */
export function floatBadgeText(payload: unknown): string | null {
  const value = Number(payload);
  const count = Number.isNaN(value) ? 0 : value;
  if (!(count > 0)) return null;
  return count > 99 ? '99+' : String(count);
}

/** Badge text of the route-rendered widget: finite numbers only, floored, never below 0. */
export function routeBadgeText(payload: unknown): string | null {
  if (typeof payload !== 'number' || !Number.isFinite(payload)) return null;
  const count = Math.max(0, Math.floor(payload));
  if (count === 0) return null;
  return count > 99 ? '99+' : String(count);
}

/** Bottom-right corner of the work area, 24 px from its right and bottom edges. */
export function defaultWidgetPosition(workArea: WorkArea, windowSize: Size): Point {
  return {
    x:
      workArea.position.x +
      Math.max(0, workArea.size.width - windowSize.width - DEFAULT_POSITION_MARGIN),
    y:
      workArea.position.y +
      Math.max(0, workArea.size.height - windowSize.height - DEFAULT_POSITION_MARGIN),
  };
}

export type StoredPositionReading =
  | { kind: 'position'; position: Point }
  | { kind: 'absent' }
  | { kind: 'rejected'; reason: 'not_finite' | 'configured_fallback' };

/** Reads a stored `{x, y}` pair: absent when missing or unreadable, rejected when not finite. */
export function readStoredPoint(raw: string | null): StoredPositionReading {
  if (raw === null || raw === '') return { kind: 'absent' };
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return { kind: 'absent' };
  }
  if (!parsed || typeof parsed !== 'object') return { kind: 'absent' };
  const { x, y } = parsed as { x?: unknown; y?: unknown };
  if (
    typeof x !== 'number' ||
    typeof y !== 'number' ||
    !Number.isFinite(x) ||
    !Number.isFinite(y)
  ) {
    return { kind: 'rejected', reason: 'not_finite' };
  }
  return { kind: 'position', position: { x, y } };
}

/** Reads the widget window's stored position; the configured fallback (0, 300) counts as no choice. */
export function readStoredWidgetPosition(raw: string | null): StoredPositionReading {
  const reading = readStoredPoint(raw);
  if (
    reading.kind === 'position' &&
    reading.position.x === CONFIGURED_FALLBACK_POSITION.x &&
    reading.position.y === CONFIGURED_FALLBACK_POSITION.y
  ) {
    return { kind: 'rejected', reason: 'configured_fallback' };
  }
  return reading;
}

/** Keeps a window of the given size inside the work area. */
export function clampIntoWorkArea(position: Point, windowSize: Size, workArea: WorkArea): Point {
  const maxX = workArea.position.x + Math.max(0, workArea.size.width - windowSize.width);
  const maxY = workArea.position.y + Math.max(0, workArea.size.height - windowSize.height);
  return {
    x: Math.min(Math.max(position.x, workArea.position.x), maxX),
    y: Math.min(Math.max(position.y, workArea.position.y), maxY),
  };
}

export function centreInWorkArea(windowSize: Size, workArea: WorkArea): Point {
  return {
    x: workArea.position.x + Math.round((workArea.size.width - windowSize.width) / 2),
    y: workArea.position.y + Math.round((workArea.size.height - windowSize.height) / 2),
  };
}

export type ReleaseOutcome = 'click' | 'drag' | 'none';

/**
 * Follows one press of the left button: movement counts as a drag once the pointer is 3 or more
 * pixels from where it was pressed; a release within 300 ms without a drag is a click.
 */
export class PressTracker {
  private pressTime = 0;
  private dragging = false;
  private pressPoint: Point = { x: 0, y: 0 };
  private applied: Point = { x: 0, y: 0 };
  private latest: Point = { x: 0, y: 0 };

  constructor(private readonly threshold = DRAG_THRESHOLD_PX) {}

  get isPressed(): boolean {
    return this.pressTime > 0;
  }

  get isDragging(): boolean {
    return this.dragging;
  }

  press(point: Point, time: number): void {
    this.pressTime = time > 0 ? time : 1;
    this.dragging = false;
    this.pressPoint = { ...point };
    this.applied = { ...point };
    this.latest = { ...point };
  }

  /** Records a movement; true when it is (now) part of a drag. */
  move(point: Point): boolean {
    if (!this.isPressed) return false;
    this.latest = { ...point };
    if (!this.dragging) {
      const distance = Math.hypot(point.x - this.pressPoint.x, point.y - this.pressPoint.y);
      if (distance >= this.threshold) this.dragging = true;
    }
    return this.dragging;
  }

  /** The movement not applied yet, marked as applied. */
  takePendingDelta(): Point {
    const delta = { x: this.latest.x - this.applied.x, y: this.latest.y - this.applied.y };
    this.applied = { ...this.latest };
    return delta;
  }

  release(time: number): ReleaseOutcome {
    if (!this.isPressed) return 'none';
    const outcome: ReleaseOutcome = this.dragging
      ? 'drag'
      : time - this.pressTime <= CLICK_MAX_DURATION_MS
        ? 'click'
        : 'none';
    this.pressTime = 0;
    this.dragging = false;
    return outcome;
  }
}

export type WidgetMenuState = 'closed' | 'focusing' | 'open';

/**
 * The in-window menu. Every open and close bumps the generation, so that a focus answer that
 * arrives after a newer open or close is discarded.
 */
export class WidgetContextMenu {
  state: WidgetMenuState = 'closed';
  generation = 0;

  constructor(
    private readonly focus: () => Promise<boolean>,
    private readonly onChange: (state: WidgetMenuState) => void = () => undefined,
  ) {}

  async open(): Promise<void> {
    this.generation += 1;
    const generation = this.generation;
    this.set('focusing');
    let focused = false;
    try {
      focused = await this.focus();
    } catch {
      focused = false;
    }
    if (generation !== this.generation) return;
    this.set(focused ? 'open' : 'closed');
  }

  close(): void {
    this.generation += 1;
    this.set('closed');
  }

  private set(state: WidgetMenuState): void {
    this.state = state;
    this.onChange(state);
  }
}
