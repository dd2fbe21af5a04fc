import { waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, onTestFinished } from 'vitest';
import { getI18n } from '@/i18n';
import { installFakeShell, type FakeShell } from '@/test/fakeShell';
import { WIDGET_POSITION_KEY } from './widgetRules';
import { mountFloatPage, type FloatPageDeps } from './floatPage';

const MONITOR = {
  name: 'eDP-1',
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  scaleFactor: 1,
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
};

interface Harness {
  shell: FakeShell;
  frames: Array<() => void>;
  sleeps: number[];
  clock: { now: number };
  dispose: () => void;
  runFrames: () => void;
  logLines: () => string[];
}

let active: Harness | null = null;
afterEach(() => {
  active?.dispose();
  active = null;
  document.head.replaceChildren();
});

async function mount(
  options: { stored?: string; monitors?: Partial<Record<string, (args: unknown) => unknown>> } = {},
): Promise<Harness> {
  if (options.stored !== undefined) localStorage.setItem(WIDGET_POSITION_KEY, options.stored);
  const position = { x: 500, y: 500 };
  const shell = await installFakeShell({
    label: 'widget',
    commands: {
      log_frontend: () => null,
      'plugin:window|current_monitor': () => MONITOR,
      'plugin:window|primary_monitor': () => MONITOR,
      'plugin:window|available_monitors': () => [MONITOR],
      'plugin:window|outer_size': () => ({ width: 80, height: 80 }),
      'plugin:window|outer_position': () => ({ ...position }),
      set_widget_position: (args) => {
        position.x = Number(args?.x);
        position.y = Number(args?.y);
        return null;
      },
      move_widget_by: (args) => {
        position.x += Number(args?.dx);
        position.y += Number(args?.dy);
        return null;
      },
      show_main_window: () => null,
      hide_widget_window: () => null,
      focus_widget_window: () => true,
      ...options.monitors,
    },
  });
  const frames: Array<() => void> = [];
  const sleeps: number[] = [];
  const clock = { now: 10_000 };
  const deps: Partial<FloatPageDeps> = {
    now: () => clock.now,
    sleep: async (ms) => {
      sleeps.push(ms);
    },
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: (handle) => {
      frames[handle - 1] = () => undefined;
    },
  };
  const root = document.createElement('div');
  document.body.appendChild(root);
  const dispose = mountFloatPage(root, deps);
  const harness: Harness = {
    shell,
    frames,
    sleeps,
    clock,
    dispose: () => {
      dispose();
      root.remove();
    },
    runFrames: () => {
      for (const frame of frames.splice(0)) frame();
    },
    logLines: () =>
      shell.commandCalls('log_frontend').map((call) => String(call.args?.message ?? '')),
  };
  active = harness;
  return harness;
}

const button = () => document.querySelector<HTMLButtonElement>('.lumo-float__button')!;
const badge = () => document.querySelector<HTMLElement>('[data-testid="widget-badge"]')!;

function pointer(type: string, x: number, y: number, buttonIndex = 0) {
  button().dispatchEvent(
    new PointerEvent(type, {
      bubbles: true,
      button: buttonIndex,
      screenX: x,
      screenY: y,
      pointerId: 1,
    }),
  );
}

describe('restoring the position', () => {
  it('replaces a stored (0, 300) by the bottom-right default', async () => {
    const { shell, logLines } = await mount({ stored: '{"x":0,"y":300}' });
    await waitFor(() =>
      expect(shell.commandCalls('set_widget_position')).toEqual([
        { cmd: 'set_widget_position', args: { x: 1816, y: 936 } },
      ]),
    );
    await waitFor(() =>
      expect(
        logLines().some((l) => l.startsWith('[WidgetPosition] default_position_applied')),
      ).toBe(true),
    );
    expect(logLines()[0]).toBe(
      '[WidgetPosition] restore_start {"key":"lumo_float_pos_v2","raw":"{\\"x\\":0,\\"y\\":300}","fallback":{"x":0,"y":300}}',
    );
    expect(logLines().some((l) => l.startsWith('[WidgetPosition] saved_position_rejected'))).toBe(
      true,
    );
  });

  it('applies a stored position', async () => {
    const { shell, logLines } = await mount({ stored: '{"x":1200,"y":640}' });
    await waitFor(() =>
      expect(shell.commandCalls('set_widget_position')[0]?.args).toEqual({ x: 1200, y: 640 }),
    );
    await waitFor(() =>
      expect(logLines().at(-1)).toBe('[WidgetPosition] saved_position_applied {"x":1200,"y":640}'),
    );
  });

  it('uses the default when nothing is stored, after retrying the monitor', async () => {
    let tries = 0;
    const { shell, sleeps, logLines } = await mount({
      monitors: {
        'plugin:window|current_monitor': () => null,
        'plugin:window|primary_monitor': () => null,
        'plugin:window|available_monitors': () => (++tries >= 3 ? [MONITOR] : []),
      },
    });
    await waitFor(() => expect(shell.commandCalls('set_widget_position')).toHaveLength(1));
    expect(sleeps).toEqual([100, 250]);
    expect(logLines().filter((l) => l.includes('monitor_unavailable'))).toHaveLength(2);
    expect(logLines().some((l) => l.includes('monitor_resolved_from_available'))).toBe(true);
  });

  it('leaves the window where it is when no monitor can be found', async () => {
    const { shell, sleeps, logLines } = await mount({
      monitors: {
        'plugin:window|current_monitor': () => null,
        'plugin:window|primary_monitor': () => null,
        'plugin:window|available_monitors': () => [],
      },
    });
    await waitFor(() =>
      expect(logLines().some((l) => l.includes('monitor_resolution_failed'))).toBe(true),
    );
    expect(sleeps).toEqual([100, 250, 500, 1000]);
    expect(shell.commandCalls('set_widget_position')).toEqual([]);
  });
});

describe('click and drag', () => {
  function pressAndRelease(harness: Harness, distance: number) {
    pointer('pointerdown', 100, 100);
    harness.clock.now += 50;
    pointer('pointermove', 100 + distance, 100);
    harness.clock.now += 50;
    pointer('pointerup', 100 + distance, 100);
  }

  it('2 px within 300 ms is a click: it opens the main window and moves nothing', async () => {
    const harness = await mount({ stored: '{"x":500,"y":500}' });
    pressAndRelease(harness, 2);
    await waitFor(() => expect(harness.shell.commandCalls('show_main_window')).toHaveLength(1));
    expect(harness.shell.commandCalls('move_widget_by')).toEqual([]);
  });

  it('3 px is a drag: it moves the window and does not open the main window', async () => {
    const harness = await mount({ stored: '{"x":500,"y":500}' });
    pressAndRelease(harness, 3);
    await waitFor(() =>
      expect(harness.shell.commandCalls('move_widget_by').map((c) => c.args)).toEqual([
        { dx: 3, dy: 0 },
      ]),
    );
    // The release ends by saving the position once more after the drag.
    await waitFor(() =>
      expect(harness.logLines().filter((line) => line.includes('position_saved'))).toHaveLength(2),
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(harness.shell.commandCalls('show_main_window')).toEqual([]);
  });

  it('a slow press without movement is neither', async () => {
    const harness = await mount({ stored: '{"x":500,"y":500}' });
    pointer('pointerdown', 100, 100);
    harness.clock.now += 301;
    pointer('pointerup', 100, 100);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(harness.shell.commandCalls('show_main_window')).toEqual([]);
  });

  it('sends one move per animation frame and saves the outer position', async () => {
    const harness = await mount({ stored: '{"x":500,"y":500}' });
    await waitFor(() => expect(harness.shell.commandCalls('set_widget_position')).toHaveLength(1));
    pointer('pointerdown', 100, 100);
    pointer('pointermove', 104, 100);
    pointer('pointermove', 110, 103);
    pointer('pointermove', 112, 106);
    expect(harness.frames).toHaveLength(1);
    harness.runFrames();
    await waitFor(() =>
      expect(harness.shell.commandCalls('move_widget_by').map((c) => c.args)).toEqual([
        { dx: 12, dy: 6 },
      ]),
    );
    await waitFor(() =>
      expect(localStorage.getItem(WIDGET_POSITION_KEY)).toBe('{"x":512,"y":506}'),
    );
    pointer('pointermove', 120, 106);
    pointer('pointerup', 120, 106);
    await waitFor(() =>
      expect(harness.shell.commandCalls('move_widget_by').map((c) => c.args)).toEqual([
        { dx: 12, dy: 6 },
        { dx: 8, dy: 0 },
      ]),
    );
    await waitFor(() =>
      expect(localStorage.getItem(WIDGET_POSITION_KEY)).toBe('{"x":520,"y":506}'),
    );
    expect(harness.shell.commandCalls('show_main_window')).toEqual([]);
  });
});

describe('badge', () => {
  it.each([
    [5, '5'],
    [100, '99+'],
    ['abc', null],
    [0, null],
  ])('shows %j as %j', async (payload, text) => {
    const { shell } = await mount();
    await waitFor(() => expect(shell.listenerCount('update-unread-count')).toBe(1));
    shell.emit('update-unread-count', 3);
    shell.emit('update-unread-count', payload);
    if (text === null) expect(badge()).not.toBeVisible();
    else {
      expect(badge()).toBeVisible();
      expect(badge()).toHaveTextContent(text);
    }
  });

  it('stops listening when the page goes away', async () => {
    const harness = await mount();
    await waitFor(() => expect(harness.shell.listenerCount('update-unread-count')).toBe(1));
    harness.dispose();
    expect(harness.shell.listenerCount('update-unread-count')).toBe(0);
  });
});

describe('in-window menu', () => {
  const menu = () => document.querySelector<HTMLElement>('[role="menu"]')!;
  const item = (name: string) =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find(
      (b) => b.textContent === name,
    )!;

  async function openMenu(harness: Harness) {
    button().dispatchEvent(
      new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 }),
    );
    await waitFor(() => expect(menu()).toBeVisible());
    expect(harness.shell.commandCalls('focus_widget_window')).toHaveLength(1);
    expect(button().dataset.menuOpen).toBe('true');
  }

  // The menu's texts are fixed: an English interface still shows them as they stand.
  it.each(['zh-TW', 'en'])('opens with its fixed texts in %s and hides the widget', async (lng) => {
    const i18n = getI18n();
    const before = i18n.language;
    await i18n.changeLanguage(lng);
    onTestFinished(async () => {
      await i18n.changeLanguage(before);
    });
    const harness = await mount();
    await openMenu(harness);
    expect(menu()).toHaveAttribute('aria-label', '浮窗菜单');
    expect([...document.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent)).toEqual([
      '隐藏',
      '取消',
    ]);
    item('隐藏').click();
    expect(menu()).not.toBeVisible();
    await waitFor(() => expect(harness.shell.commandCalls('hide_widget_window')).toHaveLength(1));
  });

  it.each([
    ['取消', (_h: Harness) => item('取消').click()],
    ['Escape', () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['window blur', () => window.dispatchEvent(new Event('blur'))],
    ['the close event', (h: Harness) => h.shell.emit('widget-context-menu-close')],
    [
      'a press on the overlay',
      () =>
        document
          .querySelector('.lumo-float__overlay')!
          .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })),
    ],
  ])('closes on %s', async (_name, close) => {
    const harness = await mount();
    await waitFor(() => expect(harness.shell.listenerCount('widget-context-menu-close')).toBe(1));
    await openMenu(harness);
    close(harness);
    expect(menu()).not.toBeVisible();
    expect(harness.shell.commandCalls('hide_widget_window')).toEqual([]);
  });

  it('stays closed when the widget cannot take the focus', async () => {
    const harness = await mount({ monitors: { focus_widget_window: () => false } });
    button().dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    await waitFor(() => expect(harness.shell.commandCalls('focus_widget_window')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(menu()).not.toBeVisible();
  });
});
