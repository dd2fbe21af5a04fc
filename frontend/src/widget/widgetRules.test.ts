import { describe, expect, it } from 'vitest';
import {
  PressTracker,
  WidgetContextMenu,
  clampIntoWorkArea,
  defaultWidgetPosition,
  floatBadgeText,
  readStoredWidgetPosition,
  routeBadgeText,
} from './widgetRules';

describe('floatBadgeText', () => {
  it.each([
    [0, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    ['7', '7'],
    [Number.NaN, null],
    ['abc', null],
    [undefined, null],
    [-3, null],
  ])('shows %j as %j', (payload, text) => {
    expect(floatBadgeText(payload)).toBe(text);
  });
});

describe('routeBadgeText', () => {
  it.each([
    [5.9, '5'],
    [-2, null],
    [Number.POSITIVE_INFINITY, null],
    ['5', null],
    [150, '99+'],
  ])('shows %j as %j', (payload, text) => {
    expect(routeBadgeText(payload)).toBe(text);
  });
});

describe('defaultWidgetPosition', () => {
  it.each([
    [
      { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
      { x: 1816, y: 936 },
    ],
    [
      { position: { x: 1920, y: 30 }, size: { width: 1280, height: 994 } },
      { x: 3096, y: 920 },
    ],
    [
      { position: { x: 10, y: 10 }, size: { width: 50, height: 50 } },
      { x: 10, y: 10 },
    ],
  ])('places the 80 px window in the corner of %j', (workArea, expected) => {
    expect(defaultWidgetPosition(workArea, { width: 80, height: 80 })).toEqual(expected);
  });
});

describe('readStoredWidgetPosition', () => {
  it.each([
    [null, { kind: 'absent' }],
    ['not json', { kind: 'absent' }],
    ['{"x":0,"y":300}', { kind: 'rejected', reason: 'configured_fallback' }],
    ['{"x":"1","y":2}', { kind: 'rejected', reason: 'not_finite' }],
    ['{"x":null,"y":2}', { kind: 'rejected', reason: 'not_finite' }],
    ['{"x":0,"y":301}', { kind: 'position', position: { x: 0, y: 301 } }],
    ['{"x":1200,"y":640}', { kind: 'position', position: { x: 1200, y: 640 } }],
  ])('reads %j', (raw, reading) => {
    expect(readStoredWidgetPosition(raw)).toEqual(reading);
  });
});

describe('clampIntoWorkArea', () => {
  const area = { position: { x: 0, y: 0 }, size: { width: 1000, height: 800 } };
  it.each([
    [
      { x: -50, y: 900 },
      { x: 0, y: 720 },
    ],
    [
      { x: 500, y: 400 },
      { x: 500, y: 400 },
    ],
  ])('clamps %j', (position, expected) => {
    expect(clampIntoWorkArea(position, { width: 80, height: 80 }, area)).toEqual(expected);
  });
});

describe('PressTracker', () => {
  it.each([
    ['2 px within 300 ms is a click', { x: 2, y: 0 }, 200, 'click'],
    ['3 px is a drag', { x: 3, y: 0 }, 200, 'drag'],
    ['a diagonal of 2.2 px is a click', { x: 1.5, y: 1.6 }, 100, 'click'],
    ['no movement after 300 ms is nothing', { x: 0, y: 0 }, 301, 'none'],
    ['exactly 300 ms is still a click', { x: 0, y: 0 }, 300, 'click'],
  ] as const)('%s', (_name, offset, duration, outcome) => {
    const tracker = new PressTracker();
    tracker.press({ x: 100, y: 100 }, 1000);
    tracker.move({ x: 100 + offset.x, y: 100 + offset.y });
    expect(tracker.release(1000 + duration)).toBe(outcome);
  });

  it('hands out the movement since the last applied position', () => {
    const tracker = new PressTracker();
    tracker.press({ x: 10, y: 10 }, 1);
    tracker.move({ x: 15, y: 12 });
    expect(tracker.takePendingDelta()).toEqual({ x: 5, y: 2 });
    tracker.move({ x: 14, y: 20 });
    expect(tracker.takePendingDelta()).toEqual({ x: -1, y: 8 });
    expect(tracker.takePendingDelta()).toEqual({ x: 0, y: 0 });
  });
});

describe('WidgetContextMenu', () => {
  function deferred() {
    let resolve!: (value: boolean) => void;
    const promise = new Promise<boolean>((r) => (resolve = r));
    return { promise, resolve };
  }

  it.each([
    [true, 'open'],
    [false, 'closed'],
  ] as const)('a focus answer %s leaves the menu %s', async (answer, state) => {
    const menu = new WidgetContextMenu(() => Promise.resolve(answer));
    await menu.open();
    expect(menu.state).toBe(state);
  });

  it('discards a focus answer that arrives after a close', async () => {
    const focus = deferred();
    const menu = new WidgetContextMenu(() => focus.promise);
    const opening = menu.open();
    expect(menu.state).toBe('focusing');
    menu.close();
    focus.resolve(true);
    await opening;
    expect(menu.state).toBe('closed');
    expect(menu.generation).toBe(2);
  });

  it('closes when the focus request fails', async () => {
    const menu = new WidgetContextMenu(() => Promise.reject(new Error('no window')));
    await menu.open();
    expect(menu.state).toBe('closed');
  });
});
