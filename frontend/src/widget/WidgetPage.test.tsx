import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it } from 'vitest';
import { getI18n } from '@/i18n';
import { installFakeShell } from '@/test/fakeShell';
import { WidgetPage } from './WidgetPage';

const MONITOR = {
  name: null,
  position: { x: 0, y: 0 },
  size: { width: 1000, height: 800 },
  scaleFactor: 1,
  workArea: { position: { x: 0, y: 0 }, size: { width: 1000, height: 800 } },
};

async function mount(stored?: string) {
  if (stored !== undefined) localStorage.setItem('lumo_widget_pos', stored);
  const shell = await installFakeShell({
    label: 'widget',
    commands: {
      'plugin:window|current_monitor': () => MONITOR,
      'plugin:window|outer_size': () => ({ width: 80, height: 80 }),
      'plugin:window|scale_factor': () => 1,
      'plugin:window|set_position': () => null,
      'plugin:window|outer_position': () => ({ x: 10, y: 10 }),
      show_main_window: () => null,
      hide_widget_window: () => null,
    },
  });
  render(
    <I18nextProvider i18n={getI18n()}>
      <WidgetPage />
    </I18nextProvider>,
  );
  return shell;
}

describe('WidgetPage', () => {
  it.each([
    ['{"x":5000,"y":-20}', { x: 920, y: 0 }],
    ['{"x":"a","y":1}', { x: 460, y: 360 }],
    [undefined, { x: 460, y: 360 }],
  ])('restores %j clamped into the work area as %j', async (stored, expected) => {
    const shell = await mount(stored);
    await waitFor(() =>
      expect(shell.commandCalls('plugin:window|set_position')[0]?.args).toEqual({
        label: 'widget',
        value: { type: 'Physical', ...expected },
      }),
    );
  });

  it.each([
    [150, '99+'],
    [7.8, '7'],
  ])('shows the badge for %s as %s', async (payload, text) => {
    const shell = await mount();
    await waitFor(() => expect(shell.listenerCount('update-unread-count')).toBe(1));
    shell.emit('update-unread-count', payload);
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('hides the widget from its close button', async () => {
    const shell = await mount();
    screen.getByRole('button', { name: '隐藏' }).click();
    await waitFor(() => expect(shell.commandCalls('hide_widget_window')).toHaveLength(1));
  });

  describe('press on the button', () => {
    const widgetButton = () => screen.getByRole('button', { name: '開啟主視窗' });

    it('opens main on a quick press and release, before the window position has arrived', async () => {
      const shell = await mount();
      shell.on('plugin:window|outer_position', () => new Promise(() => undefined));
      fireEvent.pointerDown(widgetButton(), { button: 0, screenX: 100, screenY: 100 });
      fireEvent.pointerUp(widgetButton(), { button: 0, screenX: 100, screenY: 100 });
      await waitFor(() => expect(shell.commandCalls('show_main_window')).toHaveLength(1));
    });

    it('drags from the window position once it has arrived, without opening main', async () => {
      const shell = await mount();
      await waitFor(() => expect(shell.commandCalls('plugin:window|set_position')).toHaveLength(1));
      let answer: (position: { x: number; y: number }) => void = () => undefined;
      shell.on('plugin:window|outer_position', () => new Promise((resolve) => (answer = resolve)));
      const reads = shell.commandCalls('plugin:window|outer_position').length;
      fireEvent.pointerDown(widgetButton(), { button: 0, screenX: 100, screenY: 100 });
      await waitFor(() =>
        expect(shell.commandCalls('plugin:window|outer_position')).toHaveLength(reads + 1),
      );
      answer({ x: 200, y: 150 });
      await new Promise((resolve) => setTimeout(resolve, 0));
      fireEvent.pointerMove(widgetButton(), { screenX: 110, screenY: 105 });
      fireEvent.pointerUp(widgetButton(), { button: 0, screenX: 110, screenY: 105 });
      await waitFor(() =>
        expect(shell.commandCalls('plugin:window|set_position')[1]?.args).toEqual({
          label: 'widget',
          value: { type: 'Physical', x: 210, y: 155 },
        }),
      );
      expect(shell.commandCalls('show_main_window')).toEqual([]);
    });
  });
});
