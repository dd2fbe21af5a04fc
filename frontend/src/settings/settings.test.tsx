// Desktop settings: the stored records, the shortcut recorder and the quick-settings dialog.
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { beforeEach, describe, expect, it } from 'vitest';
import { getI18n } from '@/i18n';
import { installFakeShell, type FakeShell } from '@/test/fakeShell';
import { acceleratorFromKey, displayAccelerator, isReservedAccelerator } from './accelerators';
import { applyStoredDesktopSettings } from './applyStoredSettings';
import {
  DESKTOP_SETTINGS_KEY,
  onDesktopSettingsSignal,
  readDesktopSettings,
  useDesktopSettingsStore,
} from './desktopSettings';
import { DEVICE_NOTIFICATION_SETTINGS_KEY, readNotificationSettings } from './notificationSettings';
import { isMacPlatform } from './platform';
import { saveShortcut } from './quickSettingsActions';
import { useQuickSettingsStore } from './quickSettingsStore';
import { QuickSettingsDialog } from './ui/QuickSettingsDialog';

const store = (value: unknown) =>
  localStorage.setItem(
    DESKTOP_SETTINGS_KEY,
    typeof value === 'string' ? value : JSON.stringify(value),
  );

beforeEach(async () => {
  localStorage.clear();
  useDesktopSettingsStore.getState().reload();
  useQuickSettingsStore.getState().hide();
  await getI18n().changeLanguage('zh-TW');
});

describe('stored desktop settings', () => {
  it.each([
    [
      'an earlier default toggle',
      { toggleMainWindowShortcut: 'Ctrl+Shift+A' },
      'Ctrl+Alt+S',
      'zh-TW',
    ],
    ['a reserved toggle', { toggleMainWindowShortcut: 'Ctrl+,' }, 'Ctrl+Alt+S', 'zh-TW'],
    [
      'a custom toggle',
      { toggleMainWindowShortcut: ' Ctrl+Alt+K ', locale: 'en' },
      'Ctrl+Alt+K',
      'en',
    ],
    ['a bad locale', { locale: 'fr', launchAtLogin: 'yes' }, 'Ctrl+Alt+S', 'zh-TW'],
    ['bad JSON', '{"toggleMainWindowShortcut":', 'Ctrl+Alt+S', 'zh-TW'],
    ['an array', '[1]', 'Ctrl+Alt+S', 'zh-TW'],
  ])('reads %s', (_name, stored, toggle, locale) => {
    store(stored);
    const settings = readDesktopSettings(false);
    expect(settings.toggleMainWindowShortcut).toBe(toggle);
    expect(settings.locale).toBe(locale);
    expect(settings.launchAtLogin).toBe(false);
    expect(settings.systemNotificationEnabled).toBe(true);
  });

  it('has its screenshot default by platform', () => {
    expect(readDesktopSettings(false).screenshotShortcut).toBe('Ctrl+Alt+A');
    expect(readDesktopSettings(true).screenshotShortcut).toBe('Command+Control+A');
    expect(isMacPlatform({ platform: 'MacIntel' })).toBe(true);
    expect(
      isMacPlatform({ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }),
    ).toBe(false);
  });

  it('takes the message sound from the older per-tenant record until the device has its own', () => {
    localStorage.setItem('tenant-settings-t1', JSON.stringify({ notificationSound: false }));
    expect(readNotificationSettings('t1')).toEqual({
      messageSoundEnabled: false,
      messageSoundId: 'system-1',
    });
    localStorage.setItem(
      DEVICE_NOTIFICATION_SETTINGS_KEY,
      JSON.stringify({ messageSoundId: 'system-11' }),
    );
    expect(readNotificationSettings('t1')).toEqual({
      messageSoundEnabled: true,
      messageSoundId: 'system-1',
    });
  });
});

describe('shortcut recorder', () => {
  const key = (
    value: string,
    held: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {},
  ) =>
    acceleratorFromKey({
      key: value,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      ...held,
    });

  it('turns key presses into accelerators', () => {
    expect(key(',', { metaKey: true })).toBeNull();
    expect(key('A', { shiftKey: true })).toBe('Shift+A');
    expect(key('a')).toBeNull();
    expect(key('Shift', { shiftKey: true })).toBeNull();
    expect(key('s', { shiftKey: true, altKey: true, metaKey: true, ctrlKey: true })).toBe(
      'Ctrl+Command+Alt+Shift+S',
    );
    expect(key('F5', { ctrlKey: true })).toBe('Ctrl+F5');
    expect(isReservedAccelerator('CmdOrCtrl + comma')).toBe(true);
    expect(isReservedAccelerator('Ctrl+Shift+,')).toBe(false);
    expect(displayAccelerator('Command+Control+Alt+Shift+a', true)).toBe('⌘⌃⌥⇧A');
    expect(displayAccelerator('Ctrl+Alt+A', false)).toBe('Ctrl+Alt+A');
  });
});

describe('saving a shortcut', () => {
  let shell: FakeShell;
  beforeEach(async () => {
    shell = await installFakeShell({
      commands: {
        register_screenshot_shortcut: () => null,
        register_toggle_main_window_shortcut: () => null,
      },
    });
  });

  it('refuses the other shortcut written in lower case', async () => {
    expect(await saveShortcut('screenshotShortcut', 'ctrl+alt+s')).toEqual({
      ok: false,
      error: '快捷鍵不可與其他桌面快捷鍵相同',
    });
    expect(shell.commandCalls()).toHaveLength(0);
    expect(readDesktopSettings(false).screenshotShortcut).toBe('Ctrl+Alt+A');
  });

  it('stores what the shell registered and raises the settings signal', async () => {
    let signals = 0;
    const stop = onDesktopSettingsSignal(() => (signals += 1));
    expect(await saveShortcut('screenshotShortcut', 'Ctrl+Shift+X')).toEqual({ ok: true });
    stop();
    expect(shell.commandCalls('register_screenshot_shortcut')[0].args).toEqual({
      shortcut: 'Ctrl+Shift+X',
    });
    expect(JSON.parse(localStorage.getItem(DESKTOP_SETTINGS_KEY)!).screenshotShortcut).toBe(
      'Ctrl+Shift+X',
    );
    expect(signals).toBe(1);
  });

  it('keeps the old value when the shell refuses', async () => {
    shell.on('register_toggle_main_window_shortcut', () => {
      throw '快捷鍵已被其他應用程式占用';
    });
    expect(await saveShortcut('toggleMainWindowShortcut', 'Ctrl+Alt+K')).toEqual({
      ok: false,
      error: '快捷鍵已被其他應用程式占用',
    });
    expect(readDesktopSettings(false).toggleMainWindowShortcut).toBe('Ctrl+Alt+S');
  });

  it('stores silently outside the shell', async () => {
    shell.uninstall();
    expect(await saveShortcut('toggleMainWindowShortcut', 'Ctrl+Alt+K')).toEqual({ ok: true });
    expect(readDesktopSettings(false).toggleMainWindowShortcut).toBe('Ctrl+Alt+K');
  });
});

describe('applying the stored settings', () => {
  it('registers both shortcuts, syncs launch at login and takes the stored language', async () => {
    store({ toggleMainWindowShortcut: 'Ctrl+Alt+K', launchAtLogin: true, locale: 'en' });
    localStorage.setItem('app-locale', 'zh-CN');
    const shell = await installFakeShell({
      commands: {
        register_toggle_main_window_shortcut: () => null,
        register_screenshot_shortcut: () => null,
        set_launch_at_login_enabled: () => null,
      },
    });
    await applyStoredDesktopSettings();
    expect(shell.commandCalls().map((call) => [call.cmd, call.args])).toEqual([
      ['register_toggle_main_window_shortcut', { shortcut: 'Ctrl+Alt+K' }],
      ['register_screenshot_shortcut', { shortcut: 'Ctrl+Alt+A' }],
      ['set_launch_at_login_enabled', { enabled: true }],
    ]);
    expect(getI18n().language).toBe('zh-CN');
  });
});

describe('quick settings dialog', () => {
  it('records a shortcut, refuses a reserved one, and keeps notifications off without permission', async () => {
    const shell = await installFakeShell({
      commands: {
        register_toggle_main_window_shortcut: () => null,
        get_notification_permission_state: () => 'denied',
        get_launch_at_login_enabled: () => false,
        request_notification_permission: () => 'denied',
      },
    });
    render(
      <I18nextProvider i18n={getI18n()}>
        <QuickSettingsDialog />
      </I18nextProvider>,
    );
    act(() => useQuickSettingsStore.getState().show());
    const dialog = await screen.findByRole('dialog', { name: '快速設置' });
    expect(
      await within(dialog).findByText('系統已拒絕通知權限，請在系統設定中開啟'),
    ).toBeInTheDocument();

    const toggle = within(dialog).getByRole('button', { name: '顯示／隱藏主視窗' });
    expect(toggle).toHaveTextContent('Ctrl+Alt+S');
    await userEvent.click(toggle);
    expect(toggle).toHaveTextContent('請按下新的快捷鍵…');
    await userEvent.keyboard('{Control>},{/Control}');
    expect(toggle).toHaveTextContent('請按下新的快捷鍵…');
    await userEvent.keyboard('{Control>}{Alt>}k{/Alt}{/Control}');
    await waitFor(() => expect(toggle).toHaveTextContent('Ctrl+Alt+K'));
    expect(shell.commandCalls('register_toggle_main_window_shortcut')).toHaveLength(1);

    const notifications = within(dialog).getByRole('switch', { name: /系統通知/ });
    expect(notifications).toBeChecked();
    await userEvent.click(notifications);
    await waitFor(() => expect(notifications).not.toBeChecked());
    await userEvent.click(notifications);
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('未取得通知權限');
    expect(notifications).not.toBeChecked();
    expect(readDesktopSettings(false).systemNotificationEnabled).toBe(false);
  });
});
